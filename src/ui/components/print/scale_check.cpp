/*
 * Builds the measured-scale parts of the print screens: a units drop-down with inches on row 0 and
 * centimetres on row 1, a row that shows a printer's stored scale correction, and the dialog that
 * produces a ruler sheet and turns typed measurements into a correction. The row reads and resets
 * the correction through PrinterSettings and opens the dialog, which reports back through
 * correctionSaved. The dialog lays out its rulers from the printer's printable margins. These are
 * read when it opens and again before each print or save, so the lengths it asks for match the
 * sheet produced. Printing and saving are coroutines that check a QPointer after each wait,
 * because the dialog deletes itself when closed.
 */
#include "ui/components/print/scale_check.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/run_off_thread.h"
#include "core/printing/paper_sizes.h"
#include "core/printing/print_service.h"
#include "core/printing/printable_area.h"
#include "core/utils/path_utils.h"
#include "core/utils/printer_utils.h"
#include "ui/components/app_styles.h"
#include "ui/components/app_text.h"
#include "ui/components/print/print_screen_parts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vl {
namespace {

const QColor kErrorRed = QColor::fromRgba(0xFFF44336);

// A function-local static that holds the test hook for the save path; while it is empty,
// _saveSheet falls back to QFileDialog.
ScaleCheckDialog::SavePathChooser& chooser() {
    static ScaleCheckDialog::SavePathChooser c;
    return c;
}

// The outlined button used for every small action here. autoDefault is off so that Enter in the
// dialog does not press whichever button has focus, leaving Enter to the fields' returnPressed
// handlers.
QPushButton* linkButton(const QString& text, const QString& objectName) {
    auto* b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->setStyleSheet(QStringLiteral("QPushButton { color: #1D2A61; border: 1px solid #1D2A61; border-radius: 4px;"
                                    " padding: 3px 10px; background: white; }"
                                    "QPushButton:disabled { color: #9E9E9E; border-color: #9E9E9E; }"
                                    "QPushButton:focus { border-width: 2px; }"));
    return b;
}

} // namespace

QComboBox* makeUnitsDropdown(LengthUnit unit) {
    QComboBox* dropdown = makeDropdown(QStringLiteral("unitsDropdown"));
    dropdown->addItem(unitName(LengthUnit::Inches));
    dropdown->addItem(unitName(LengthUnit::Centimetres));
    // The row is set with signals blocked, so building the drop-down emits nothing.
    syncUnitsDropdown(dropdown, unit);
    return dropdown;
}

// Any row other than 1, including -1, reads as inches, matching the order in which
// makeUnitsDropdown adds the items.
LengthUnit unitOfRow(int row) { return row == 1 ? LengthUnit::Centimetres : LengthUnit::Inches; }

void syncUnitsDropdown(QComboBox* dropdown, LengthUnit unit) {
    const QSignalBlocker block(dropdown);
    // The inverse of unitOfRow: centimetres go to row 1 and every other unit to row 0.
    dropdown->setCurrentIndex(unit == LengthUnit::Centimetres ? 1 : 0);
}

ScaleCorrectionRow::ScaleCorrectionRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scaleCorrectionRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // It starts with the text for an empty correction; the refresh at the end of the constructor
    // replaces it.
    _line = AppText::body(scaleCorrectionText({}));
    _line->setObjectName(QStringLiteral("scaleCorrectionLine"));
    _line->setWordWrap(true);
    column->addWidget(_line);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    _check = linkButton(tr("Check scale\u2026"), QStringLiteral("checkScaleButton"));
    _reset = linkButton(tr("Reset"), QStringLiteral("resetScaleButton"));
    buttons->addWidget(_check);
    buttons->addWidget(_reset);
    buttons->addStretch();
    column->addLayout(buttons);

    connect(_reset, &QPushButton::clicked, this, [this] {
        // Both buttons act on the target printer and do nothing without one.
        if (!_printer) return;
        // Reset hides itself; its focus goes to the button beside it rather than
        // on to the next in the window (the screen's close button).
        const bool hadFocus = _reset->hasFocus();
        PrinterSettings::resetScaleCorrection(*_printer);
        if (hadFocus) _check->setFocus(Qt::OtherFocusReason);
        // refresh reads the stored value back, which decides whether Reset stays visible.
        refresh();
        Q_EMIT correctionChanged();
    });
    connect(_check, &QPushButton::clicked, this, [this] {
        if (!_printer) return;
        // The dialog is parented to the window and deletes itself on close. Printer, paper and
        // unit are handed over at this moment, so later setTarget calls do not reach a dialog that
        // is already open.
        auto* dialog = new ScaleCheckDialog(*_printer, _paperName, _unit, window());
        // The connection is made on this row, so Qt drops it if the row is destroyed first.
        connect(dialog, &ScaleCheckDialog::correctionSaved, this, [this] {
            refresh();
            Q_EMIT correctionChanged();
        });
        // open() returns at once with the dialog window-modal, so the click handler does not
        // block.
        dialog->open();
    });
    refresh();
}

void ScaleCorrectionRow::setTarget(const std::optional<QString>& printer, const QString& paperName,
                                   LengthUnit unit) {
    _printer = printer;
    _paperName = paperName;
    _unit = unit;
    refresh();
}

void ScaleCorrectionRow::refresh() {
    // Without a printer the row shows a default-constructed PrinterScale.
    _correction = _printer ? PrinterSettings::scaleCorrection(*_printer) : PrinterScale{};
    _line->setText(scaleCorrectionText(_correction));
    _reset->setVisible(!_correction.isNone());
    _check->setEnabled(_printer.has_value());
}

// This replaces the process-wide chooser; passing an empty function brings back the file dialog.
void ScaleCheckDialog::setSavePathChooser(SavePathChooser c) { chooser() = std::move(c); }

ScaleCheckDialog::ScaleCheckDialog(QString printer, QString paperName, LengthUnit unit, QWidget* parent)
    : QDialog(parent), _printer(std::move(printer)), _paperName(std::move(paperName)), _unit(unit) {
    setObjectName(QStringLiteral("scaleCheckDialog"));
    setWindowTitle(tr("Check scale"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QDialog#scaleCheckDialog { background: white; }"));
    // fitHeight relies on this fixed width to compute the height of the wrapped labels.
    setFixedWidth(480);

    // The first layout has no margins yet; _useMargins redoes it once they are read.
    _layout = calibrationLayout(sheet());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    column->addWidget(AppText::h3(tr("Check scale")));
    column->addWidget(makeDivider());
    // One label per step: word-wrapped labels get their height from the
    // dialog's fixed width.
    for (const QString& step :
         {tr("1. Print the sheet on %1 (%2) with the printer at actual size (100 %).").arg(_printer, _paperName),
          QString(),
          tr("3. Enter what they measure. Every print to this printer is then corrected by the "
                         "difference.")}) {
        auto* label = AppText::body(step);
        label->setWordWrap(true);
        column->addWidget(label);
        // Step 2 is an empty placeholder because its text depends on the ruler lengths; it is kept
        // in _measureStep and filled by _showRulerLengths.
        if (step.isEmpty()) _measureStep = label;
    }

    auto* sheetButtons = new QHBoxLayout;
    _printButton = linkButton(tr("Print sheet"), QStringLiteral("printSheetButton"));
    auto* save = linkButton(tr("Save as PDF\u2026"), QStringLiteral("saveSheetButton"));
    sheetButtons->addWidget(_printButton);
    sheetButtons->addWidget(save);
    sheetButtons->addStretch();
    column->addLayout(sheetButtons);
    connect(_printButton, &QPushButton::clicked, this, [this] { _printSheet(); });
    connect(save, &QPushButton::clicked, this, [this] { _saveSheet(); });

    // Adds a caption and its number field to the column and returns the field.
    auto field = [&](const QString& label, const QString& name) {
        QLabel* caption = AppText::body(label);
        column->addWidget(caption);
        QLineEdit* f = makeNumberField(name);
        caption->setBuddy(f); // names the field for screen readers
        column->addWidget(f);
        return f;
    };
    _across = field(tr("Horizontal ruler (%1)").arg(unitLabel(unit)), QStringLiteral("measuredAcrossField"));
    _down = field(tr("Vertical ruler (%1)").arg(unitLabel(unit)), QStringLiteral("measuredDownField"));
    // Enter in the first field moves to the second, and Enter in the second saves, just as the
    // Save correction button does.
    connect(_across, &QLineEdit::returnPressed, _down, qOverload<>(&QWidget::setFocus));
    connect(_down, &QLineEdit::returnPressed, this, &ScaleCheckDialog::_saveCorrection);

    _message = AppText::caption(QString());
    _message->setObjectName(QStringLiteral("scaleCheckMessage"));
    _message->setWordWrap(true);
    // The message stays hidden until showMessage gives it text, so it takes no height.
    _message->hide();
    column->addWidget(_message);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* close = linkButton(tr("Close"), QStringLiteral("closeScaleCheckButton"));
    auto* store = linkButton(tr("Save correction"), QStringLiteral("saveCorrectionButton"));
    actions->addWidget(close);
    actions->addWidget(store);
    column->addLayout(actions);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(store, &QPushButton::clicked, this, &ScaleCheckDialog::_saveCorrection);
    _across->setFocus();
    // The order matters: the lengths go into step 2 before fitHeight measures, and the margin read
    // comes last because it may finish later and redo both.
    _showRulerLengths();
    fitHeight();
    _readMargins();
}

void ScaleCheckDialog::_showRulerLengths() {
    const QString symbol = unitSymbol(_unit);
    // The second argument of rulerLength picks the horizontal ruler (true) or the vertical one
    // (false); lengths are in _unit.
    const QString across = QString::number(_layout.rulerLength(_unit, true));
    const QString down = QString::number(_layout.rulerLength(_unit, false));
    _measureStep->setText(
        tr("2. Measure the horizontal %1 %3 and the vertical %2 %3 ruler from their 0 mark to their "
                       "last mark, to the nearest %4.")
            .arg(across, down, symbol,
                 _unit == LengthUnit::Centimetres ? tr("half millimetre") : tr("1/32 in")));
    // The placeholders show the expected length, so an empty field hints at what a correct print
    // measures.
    _across->setPlaceholderText(across);
    _down->setPlaceholderText(down);
}

void ScaleCheckDialog::_useMargins(std::optional<PaperMargins> margins) {
    _margins = margins;
    // New margins can change where the rulers fit and how long they are, so the layout, the texts
    // and the height all follow.
    _layout = calibrationLayout(sheet());
    _showRulerLengths();
    fitHeight();
}

// The rulers are as long as this printer's margins allow: the lengths asked
// for are those of the sheet printed for it.
QCoro::Task<void> ScaleCheckDialog::_readMargins() {
    QPointer<ScaleCheckDialog> self(this);
    std::optional<PaperMargins> margins;
    try {
        // Without a print service, the marginless layout from the constructor stays.
        if (!PrintService::instance()) co_return;
        auto reading = readPaperMargins(_printer, _paperName);
        margins = co_await reading;
    } catch (const std::exception& e) {
        // On failure the layout stays as it is; no empty margins are passed on.
        consoleLine(QStringLiteral("Printer margins unknown: ") + failureText(e));
        co_return;
    }
    if (self) _useMargins(margins);
}

// A window's height comes from its layout's size hint, which takes wrapped
// labels at their preferred width, not at this dialog's fixed one: the
// wrapped lines would be squeezed and clipped. Ask for the height at the
// real width instead, again whenever the message below the fields changes.
void ScaleCheckDialog::fitHeight() {
    // activate first, so the layout takes in any text that was just set.
    layout()->activate();
    // Asks for the height at the dialog's fixed 480 px width.
    setFixedHeight(heightForWidth(width()));
}

CalibrationSheet ScaleCheckDialog::sheet() const {
    CalibrationSheet sheet;
    sheet.printerName = _printer;
    sheet.paperName = _paperName;
    // An unknown paper name falls back to Letter's size, while paperName keeps the name given.
    const PaperSize paper = findPaperSize(_paperName).value_or(*findPaperSize(QStringLiteral("Letter")));
    sheet.paperWidth = paper.width;
    sheet.paperHeight = paper.height;
    sheet.margins = _margins;
    sheet.date = QDate::currentDate();
    return sheet;
}

// A hidden message reads as empty.
QString ScaleCheckDialog::message() const { return _message->isVisible() ? _message->text() : QString(); }

void ScaleCheckDialog::showMessage(const QString& text, bool isError) {
    // Errors are shown in red and other messages in the primary colour, both at weight 600.
    _message->setStyle(AppStyles::caption().merged(styled(isError ? kErrorRed : AppStyles::primaryColor(), 600)));
    _message->setText(text);
    // An empty text hides the label, so no blank line stays under the buttons.
    _message->setVisible(!text.isEmpty());
    fitHeight();
}

void ScaleCheckDialog::_saveCorrection() {
    // Both fields are parsed against the expected lengths of the current layout; a missing
    // correction means the input was refused, and reading.message says why.
    const CalibrationReading reading =
        readCalibrationMeasurements(_across->text(), _down->text(), _unit, _layout.rulerLength(_unit, true),
                                    _layout.rulerLength(_unit, false));
    if (!reading.correction) {
        showMessage(reading.message, true);
        return;
    }
    try {
        // If storing fails, the reason is shown and the dialog stays open.
        PrinterSettings::setScaleCorrection(_printer, *reading.correction);
    } catch (const std::exception& e) {
        showMessage(shownFailureText(e), true);
        return;
    }
    // Logs the correction text followed by the printer name in parentheses.
    consoleLine(scaleCorrectionText(*reading.correction) + QStringLiteral(" (") + _printer + QStringLiteral(")"));
    Q_EMIT correctionSaved();
    // correctionSaved is emitted before accept, so listeners run while the dialog still exists;
    // accept closes it, and WA_DeleteOnClose deletes it.
    accept();
}

QCoro::Task<void> ScaleCheckDialog::_printSheet() {
    // A second click while a print is under way is ignored; the button is disabled as well.
    if (_printing) co_return;
    QPointer<ScaleCheckDialog> self(this);
    _printing = true;
    _printButton->setEnabled(false);
    showMessage(tr("Sending the sheet to %1...").arg(_printer), false);
    CalibrationSheet sheet = this->sheet();
    // Local copies of the sheet and printer name, so the work after each await does not depend on
    // the dialog, which may be gone.
    const QString printer = _printer;
    QString outcome;
    QString shown;
    bool failed = false;
    QString path;
    try {
        PrintService* service = PrintService::instance();
        // This throws into the catch below, so a missing service ends the same way as any other
        // print failure.
        if (!service) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "No print service is available")});
        // Inside what this printer can reach on this paper, when it says.
        auto readingMargins = readPaperMargins(printer, sheet.paperName, service);
        sheet.margins = co_await readingMargins;
        // The lengths asked for are those of the sheet printed.
        if (self) _useMargins(sheet.margins);
        path = QDir(getAppDocumentsDirectory())
                   .filePath(QStringLiteral("scale_check_%1.pdf").arg(QDateTime::currentMSecsSinceEpoch()));
        // The sheet and path are copied into the worker lambda, and the PDF is written off the UI
        // thread.
        auto writing = runOffThread([sheet, path] { writeCalibrationSheet(sheet, path); });
        co_await writing;
        auto querying = service->readWindowsCapabilities(printer);
        const auto capabilities = co_await querying;
        QList<PrintOption> options;
        // When the printer's capabilities list a paper of the sheet's size, its id goes along as a
        // print option; otherwise the job is sent without one.
        if (const auto id = PrinterUtils::findWindowsPaperId(capabilities, sheet.paperWidth, sheet.paperHeight))
            options.append(PrintOption{*id});
        // The sheet measures the printer as it is: never corrected, never scaled.
        auto printing = service->printPdf(printer, path, 1, options);
        co_await printing;
        const ShownText sent{QT_TRANSLATE_NOOP("vl::Message", "Scale check sheet sent to %1."), {printer}};
        // The English text goes to the console, and the translated one to the dialog.
        outcome = sent.english();
        shown = sent.translated();
    } catch (const std::exception& e) {
        failed = true;
        outcome = QStringLiteral("Error during printing: ") + failureText(e);
        shown = QCoreApplication::translate("vl::Message", "Error during printing: ") + shownFailureText(e);
    }
    // The print system has its own copy once the job is accepted.
    if (!path.isEmpty()) QFile::remove(path);
    consoleLine(outcome);
    // The console line is written even if the dialog is gone; everything after this touches the
    // dialog.
    if (!self) co_return;
    _printing = false;
    _printButton->setEnabled(true);
    showMessage(shown, failed);
    Q_EMIT sheetPrintFinished();
}

QCoro::Task<void> ScaleCheckDialog::_saveSheet() {
    QPointer<ScaleCheckDialog> self(this);
    // Suggests the home folder and a name carrying the paper, for example scale-check-A4.pdf.
    const QString suggested = QDir(QDir::homePath()).filePath(QStringLiteral("scale-check-%1.pdf").arg(_paperName));
    QString path;
    // When the test chooser is set, it answers instead of the file dialog.
    if (chooser()) path = chooser()(this, suggested);
    else path = QFileDialog::getSaveFileName(this, tr("Save scale check sheet"), suggested,
                                             tr("PDF (*.pdf)"));
    // The file dialog runs its own event loop, so the dialog may be gone when it returns. An empty
    // path, such as a cancelled dialog gives, also ends here.
    if (!self || path.isEmpty()) co_return;
    CalibrationSheet sheet = this->sheet();
    QString outcome;
    bool failed = false;
    try {
        // Margins are read again so that the saved sheet matches the printer as it is now.
        auto readingMargins = readPaperMargins(_printer, sheet.paperName);
        sheet.margins = co_await readingMargins;
        if (!self) co_return;
        _useMargins(sheet.margins);
        auto writing = runOffThread([sheet, path] { writeCalibrationSheet(sheet, path); });
        co_await writing;
        outcome = tr("Sheet saved to %1. Print it at actual size (100 %).").arg(path);
    } catch (const std::exception& e) {
        failed = true;
        outcome = shownFailureText(e);
    }
    if (self) showMessage(outcome, failed);
}

} // namespace vl
