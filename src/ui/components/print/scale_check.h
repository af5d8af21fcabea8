#pragma once
// The print screens' pieces for measured scale: the units drop-down, the
// "Scale correction: ..." line with "Reset" and "Check scale…", and the scale
// check dialog that prints (or saves) the ruler sheet and takes what the
// customer measured on it.

#include "core/common/length_units.h"
#include "core/printing/calibration_sheet.h"
#include "core/printing/printer_settings.h"

#include <QCoroTask>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vl {

class AppText;

// "Inches" / "Centimetres", showing `unit`; object name "unitsDropdown".
QComboBox* makeUnitsDropdown(LengthUnit unit);
// The unit of a units drop-down's row.
LengthUnit unitOfRow(int row);
// Shows `unit` without emitting signals.
void syncUnitsDropdown(QComboBox* dropdown, LengthUnit unit);

// One line of the card: the chosen printer's correction, "Reset" while there is
// one, and "Check scale…", which opens the scale check for printer and paper.
class ScaleCorrectionRow : public QWidget {
    Q_OBJECT
public:
    explicit ScaleCorrectionRow(QWidget* parent = nullptr);
    // What the row and its check apply to; no printer disables both buttons.
    void setTarget(const std::optional<QString>& printer, const QString& paperName, LengthUnit unit);
    PrinterScale correction() const { return _correction; }

Q_SIGNALS:
    // The stored correction of the printer was saved or reset.
    void correctionChanged();

private:
    void refresh();

    std::optional<QString> _printer;
    QString _paperName;
    LengthUnit _unit = LengthUnit::Inches;
    PrinterScale _correction;
    AppText* _line;
    QPushButton* _reset;
    QPushButton* _check;
};

// Opened by "Check scale…"; closes itself when the correction is saved.
class ScaleCheckDialog : public QDialog {
    Q_OBJECT
public:
    ScaleCheckDialog(QString printer, QString paperName, LengthUnit unit, QWidget* parent);

    // Where "Save as PDF…" writes; by default a file dialog. Tests answer it.
    using SavePathChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
    static void setSavePathChooser(SavePathChooser chooser);

    // The sheet as it is printed for this printer and paper (for tests and the
    // command-line tool).
    CalibrationSheet sheet() const;
    // The text under the buttons: progress, outcome or why a value was refused.
    QString message() const;
    // Where the sheet's rulers are and how long, for the printer's margins as
    // last read (the lengths the fields ask for).
    const CalibrationLayout& rulers() const { return _layout; }

Q_SIGNALS:
    void correctionSaved();
    // Printing the sheet ended (for tests).
    void sheetPrintFinished();

private:
    QCoro::Task<void> _printSheet();
    QCoro::Task<void> _saveSheet();
    void _saveCorrection();
    void showMessage(const QString& text, bool isError);
    void fitHeight();
    QCoro::Task<void> _readMargins();
    void _useMargins(std::optional<PaperMargins> margins);
    void _showRulerLengths();

    QString _printer;
    QString _paperName;
    LengthUnit _unit;
    std::optional<PaperMargins> _margins; // the printer's, once read; none: it does not say
    CalibrationLayout _layout;
    AppText* _measureStep = nullptr;
    bool _printing = false;
    AppText* _message;
    QLineEdit* _across;
    QLineEdit* _down;
    QPushButton* _printButton;
};

} // namespace vl
