#pragma once
// The papers offered by both print screens, in drop-down order, with their
// portrait size in inches.
//
//   for (const PaperSize& p : paperSizes()) combo->addItem(p.name);
//   PaperSize letter = *findPaperSize("Letter");

#include <QList>
#include <QString>

#include <optional>

namespace vl {

struct PaperSize {
    QString name;
    double width = 0.0;  // inches, portrait
    double height = 0.0; // inches, portrait
};

const QList<PaperSize>& paperSizes();
std::optional<PaperSize> findPaperSize(const QString& name);

} // namespace vl
