#pragma once
// The single-page print screen: the user marks the printing area of one page
// in inches (typed or dragged), chooses paper, orientation and printer, and
// prints that area at true scale.

#include "core/common/length_units.h"
#include "core/pdf/print_layers.h"
#include "core/printing/calibration_sheet.h"
#include "core/printing/print_area_selection.h"
#include "core/printing/printable_area.h"
#include "core/printing/print_service.h"
#include "ui/components/print/paper_printer_options.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;

namespace vl {

class AppText;
class PageSelectionView;
class PrimaryButton;
class PrintSidePanel;
class SecondaryButton;
class Spinner;

// Everything the screen draws from. The printing area and paper live in `area`.
struct PrintPreviewPageState {
    QString pdfFile;
    std::optional<QString> pdfInfoError; // why the page could not be read, if it could not
    bool isLoading = true;               // the page size has not been read yet
    PrintAreaSelection area;
    QString quality = QStringLiteral("Normal");
    int copies = 1;
    QList<Printer> printers;
    std::optional<Printer> selectedPrinter;
    bool isLoadingPrinters = false;
    bool isPrinting = false;
    // The unit lengths are shown and typed in; the area stays in inches.
    LengthUnit unit = LengthUnit::Inches;
    // What the chosen printer cannot reach on the chosen paper; none while
    // unknown (the area is then placed at the sheet's corner, as always).
    std::optional<PaperMargins> margins;
    // "Keep inside printable area": the area is moved off the margins.
    bool keepInside = false;

    // The area on the sheet as it will be printed.
    AreaOnSheet areaOnSheet() const;
};

class PrintPreviewPage : public QWidget {
    Q_OBJECT
public:
    // `layers` are named on the screen; `file` was composed with them.
    PrintPreviewPage(QString file, QString documentId, PrintLayers layers = {}, QWidget* parent = nullptr);
    ~PrintPreviewPage() override;

    const PrintPreviewPageState& state() const { return _state; }
    const QString& documentId() const { return _documentId; }
    std::optional<QString> orientationMismatchWarning() const { return _state.area.orientationMismatchWarning(); }
    PageSelectionView* preview() const { return _preview; }

    // Closes the screen and returns to the screen below it.
    void close();

Q_SIGNALS:
    // "Save page as PDF..." ended (tests).
    void pageSaved(bool ok);

private:
    // Start-up steps and the operations the controls call.
    void _onPrintersLoaded();
    QCoro::Task<void> _loadPdfInfoAndPreview();
    void _clampSelectionToPaper();
    void _initPreview();
    void _onPaperChosen(const QString& name);
    void _onOrientationChosen(bool landscape);
    void _onSizeTextChanged(bool isWidth, const QString& text);
    void _onSizeEditingCompleted(bool isWidth);
    void _onSizeFieldLeft(bool isWidth);
    void _onHandleDragged(double dx, double dy, double boxWidth, double boxHeight);
    void _onPrinterChosen();
    void _onCopiesTextChanged(const QString& text);
    void _onQualityChosen(const QString& quality);
    void _onUnitChosen(LengthUnit unit);
    void _applyRememberedChoices();
    void _onMarginsRead(std::optional<PrintableMargins> margins);
    void _onKeepInsideToggled(bool on);
    void _applyKeepInside();
    void _onPrintPressed();
    QCoro::Task<void> _print();
    QCoro::Task<void> _savePage(QString path);

    void buildUi();
    void redraw();
    void setFieldTextsFixed();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void logClosing();

    QString _documentId;
    PrintLayers _layers;
    PrintPreviewPageState _state;
    bool _closeLogged = false;

    QStackedWidget* _previewArea = nullptr;
    QLabel* _previewMessage = nullptr;
    PageSelectionView* _preview = nullptr;
    PrintSidePanel* _panel = nullptr;
    QScrollArea* _scroll = nullptr;
    PaperPrinterOptions _options;
    AppText* _warning = nullptr;
    AppText* _paperLine = nullptr;
    QComboBox* _qualityDropdown = nullptr;
    QComboBox* _unitsDropdown = nullptr;
    AppText* _widthLabel = nullptr;
    AppText* _heightLabel = nullptr;
    AppText* _marginWarning = nullptr;
    QCheckBox* _keepInside = nullptr;
    QLineEdit* _widthController = nullptr;
    QLineEdit* _heightController = nullptr;
    PrimaryButton* _printButton = nullptr;
    Spinner* _printSpinner = nullptr;
    SecondaryButton* _savePageButton = nullptr;
    bool _isSavingPage = false;
};

} // namespace vl
