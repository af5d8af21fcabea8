#pragma once
// The printer row of a print screen and what stands behind it: the printers
// offered, the one chosen, and the chosen printer's margins for the paper.
// Listing the printers and reading margins ask the print system, which may
// take long or not answer at all, so both run on a worker: the row shows
// "Loading printers..." until the list is there, and the window never waits.
//
//   auto* printers = new PrinterChoice({PdfWriters::LeftOut, "Printer margins unknown: "});
//   connect(printers, &PrinterChoice::loaded, this, ...);        // list and first choice known
//   connect(printers, &PrinterChoice::marginsRead, this, ...);   // for the latest printer and paper
//   printers->setPaper("A4");
//   printers->load();

#include "core/printing/print_service.h"
#include "core/utils/printer_utils.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;

namespace vl {

class PrinterChoice : public QWidget {
    Q_OBJECT
public:
    struct Rules {
        PdfWriters pdfWriters = PdfWriters::LeftOut;
        // Console line put before the reason when the margins cannot be read.
        QString marginsFailure;
    };

    explicit PrinterChoice(Rules rules, QWidget* parent = nullptr);

    // Lists the printers on a worker. When it ends the first choice is the
    // printer used last while it is still offered, else the first offered, and
    // `loaded` is emitted; a listing that fails offers none and writes
    // "Error fetching printers: ..." to the console.
    void load();
    bool isLoading() const { return _loading; }
    const QList<Printer>& printers() const { return _printers; }
    const std::optional<Printer>& selected() const { return _selected; }
    std::optional<QString> selectedName() const;
    QComboBox* dropdown() const { return _dropdown; }

    // The paper whose margins the screen needs; they are read again whenever
    // the paper or the printer changes.
    void setPaper(const QString& paperName);

Q_SIGNALS:
    // The listing ended (printers() and selected() are known).
    void loaded();
    // The customer chose another printer; it is remembered as the last one.
    void chosen();
    // The margins of the chosen printer for the paper, in points on the paper as
    // fed; none when no printer is chosen, the printer does not say, or reading
    // failed. Only the answer to the latest question is reported.
    void marginsRead(std::optional<PrintableMargins> margins);

private:
    QCoro::Task<> _list();
    QCoro::Task<> _readMargins();
    void _onActivated(int index);
    void _sync();

    Rules _rules;
    bool _loading = false;
    QList<Printer> _printers;
    std::optional<Printer> _selected;
    QString _paper;
    quint64 _marginsRequest = 0;
    QWidget* _loadingRow = nullptr;
    QComboBox* _dropdown = nullptr;
};

} // namespace vl
