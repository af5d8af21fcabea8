/*
 * Creates the paper, orientation, copies, printer and scale widgets once. It lays them into a
 * caller's column as labelled rows and pushes the screen's state back into them. The add functions
 * only place the widgets; showChoices only sets what they display.
 */
#include "ui/components/print/paper_printer_options.h"

#include "ui/components/app_text.h"
#include "ui/components/print/print_screen_parts.h"
#include "ui/components/print/scale_check.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vl {

PaperPrinterOptions::PaperPrinterOptions(const QStringList& orientations, int copies,
                                         PrinterChoice::Rules printerRules)
    : _paper(makePaperDropdown()), _orientation(makeDropdown(QStringLiteral("orientationDropdown"))),
      _copies(makeNumberField(QStringLiteral("copiesField"))), _printers(new PrinterChoice(std::move(printerRules))),
      _scale(new ScaleCorrectionRow) {
    // The drop-down's rows follow the order of orientations, and that row index is what
    // showChoices selects.
    _orientation->addItems(orientations);
    _copies->setText(QString::number(copies));
}

void PaperPrinterOptions::addPaperRows(QVBoxLayout* column) const {
    addItem(column, AppText::h3(tr("Paper Options")));
    addItem(column, makeDivider());
    addItem(column, AppText::body(tr("Paper size:")), 8);
    addItem(column, _paper);
    addItem(column, AppText::body(tr("Orientation")), 8);
    addItem(column, _orientation);
}

void PaperPrinterOptions::addPrinterRows(QVBoxLayout* column, const std::function<void()>& ownRows) const {
    addItem(column, AppText::h3(tr("Printer Options")), 18);
    addItem(column, makeDivider());
    // The screen's own rows go between the divider and the Copies row.
    if (ownRows) ownRows();
    addItem(column, AppText::body(tr("Copies: ")), 8);
    addItem(column, _copies);
    addItem(column, AppText::body(tr("Printer: ")), 8);
    addItem(column, _printers);
    addItem(column, AppText::body(tr("Scale:")), 8);
    addItem(column, _scale);
}

void PaperPrinterOptions::showChoices(const QString& paper, int orientationRow, const std::optional<Printer>& printer,
                                      LengthUnit unit) const {
    {
        // While the blockers live, the screen's handlers do not hear its own state as a customer
        // change. The braces end the blocking before the scale row is updated.
        const QSignalBlocker b1(_paper), b2(_orientation);
        _paper->setCurrentText(paper);
        _orientation->setCurrentIndex(orientationRow);
    }
    // With no printer, the scale row gets no printer name, only the paper and the unit.
    _scale->setTarget(printer ? std::optional<QString>(printer->name) : std::nullopt, paper, unit);
}

} // namespace vl
