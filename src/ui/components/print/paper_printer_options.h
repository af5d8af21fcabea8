#pragma once
// The paper and printer block of a print screen's options card, the same on
// the single-page and the tiled screens:
//
//   Paper Options             Printer Options
//   ─────────────             ───────────────
//   Paper size:  [paper]      (the screen's own first rows)
//   Orientation  [orientation]Copies:   [copies]
//   (the screen's own rows)   Printer:  [printer choice]
//                             Scale:    [scale correction]
//
// The screen keeps its state and builds its card around the two parts; it
// hears the customer's changes from the widgets' own signals and shows its
// state with showChoices().
//
//   _options = PaperPrinterOptions({"Portrait", "Landscape"}, 1, {PdfWriters::LeftOut, "..."});
//   _options.addPaperRows(column);
//   ... the screen's paper rows ...
//   _options.addPrinterRows(column);

#include "core/common/length_units.h"
#include "ui/components/print/printer_choice.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace vl {

class ScaleCorrectionRow;

class PaperPrinterOptions {
    Q_DECLARE_TR_FUNCTIONS(PaperPrinterOptions)

public:
    PaperPrinterOptions() = default;
    // The widgets, not yet placed: the orientation drop-down lists
    // `orientations`, the copies field starts at `copies`.
    PaperPrinterOptions(const QStringList& orientations, int copies, PrinterChoice::Rules printerRules);

    // "Paper Options", its divider, "Paper size:" with the paper drop-down and
    // "Orientation" with the orientation drop-down.
    void addPaperRows(QVBoxLayout* column) const;
    // "Printer Options" and its divider, then the screen's `ownRows` (if any),
    // then "Copies: ", "Printer: " and "Scale:" with their widgets.
    void addPrinterRows(QVBoxLayout* column, const std::function<void()>& ownRows = {}) const;

    QComboBox* paper() const { return _paper; }
    QComboBox* orientation() const { return _orientation; }
    QLineEdit* copies() const { return _copies; }
    PrinterChoice* printers() const { return _printers; }
    ScaleCorrectionRow* scale() const { return _scale; }

    // Shows the screen's paper, orientation (row of the drop-down) and printer
    // without signalling them back; the scale row follows printer and paper.
    void showChoices(const QString& paper, int orientationRow, const std::optional<Printer>& printer,
                     LengthUnit unit) const;

private:
    QComboBox* _paper = nullptr;
    QComboBox* _orientation = nullptr;
    QLineEdit* _copies = nullptr;
    PrinterChoice* _printers = nullptr;
    ScaleCorrectionRow* _scale = nullptr;
};

} // namespace vl
