#pragma once
// The tiled print screen: one page of the document cut into sheets of the
// chosen paper at true size, within the printer's real margins. The preview
// shows the grid; sheets without ink start off; a click switches a sheet, a
// drag chooses the region to tile. "Print" sends the chosen sheets as one job,
// "Save as PDF..." writes them to a file.

#include "core/common/length_units.h"
#include "core/pdf/print_layers.h"
#include "core/printing/print_service.h"
#include "core/printing/tile_layout.h"
#include "ui/components/print/paper_printer_options.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QComboBox;
class QLineEdit;
class QScrollArea;

namespace vl {

class AppText;
class PrimaryButton;
class PrintSidePanel;
class SecondaryButton;
class TilePreviewView;

struct PrintTiledPageState {
    QString pdfFile;
    int page = 1; // 1-based
    bool isLoading = true;         // the page size is being read
    bool isRendering = true;       // the preview (and the ink of each sheet) is being made
    std::optional<QString> error;  // the page could not be read
    double pageWidth = 0, pageHeight = 0; // points, as shown
    QString paper = QStringLiteral("Letter");
    TileOrientation orientation = TileOrientation::Auto;
    double overlapInches = 0.5;
    LengthUnit unit = LengthUnit::Inches; // lengths shown and typed in the customer's unit
    std::optional<PrintableMargins> printerMargins; // none: the printer did not say
    std::optional<PlanRect> region;                 // none: the whole page
    std::map<QString, bool> switched;               // sheets switched by hand, by label
    std::vector<bool> ink;                          // per sheet of `layout`
    TileLayout layout;
    std::optional<QString> layoutError;
    std::optional<QString> overlapError; // the overlap field holds no usable length
    int copies = 1;
    QList<Printer> printers;
    std::optional<Printer> selectedPrinter;
    bool isPrinting = false;
    bool isSaving = false;
};

class PrintTiledPage : public QWidget {
    Q_OBJECT
public:
    // The sheets and the preview leave out the content of the layers `layers` hides.
    PrintTiledPage(QString file, QString documentId, int page, PrintLayers layers = {},
                   QWidget* parent = nullptr);

    const PrintTiledPageState& state() const { return _state; }
    TilePreviewView* preview() const { return _preview; }
    void close();

Q_SIGNALS:
    // The preview image and the empty sheets are known (tests, screenshots).
    void previewReady();
    // A save ended (tests).
    void saveFinished(bool ok);

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _print();
    QCoro::Task<void> _save(QString path);
    void _relayout();
    void _onOverlapEdited(const QString& text);
    void _onSheetClicked(int index);
    void _onRegionDragged(PlanRect region);
    TileOptions options() const;

    void buildUi();
    void redraw();

    QString _documentId;
    PrintLayers _layers;
    PrintTiledPageState _state;

    TilePreviewView* _preview = nullptr;
    AppText* _previewMessage = nullptr;
    PrintSidePanel* _panel = nullptr;
    PaperPrinterOptions _options;
    AppText* _overlapLabel = nullptr;
    QLineEdit* _overlapField = nullptr;
    AppText* _marginsLine = nullptr;
    AppText* _sheetsLine = nullptr;
    AppText* _noteLine = nullptr;
    SecondaryButton* _wholePageButton = nullptr;
    PrimaryButton* _printButton = nullptr;
    SecondaryButton* _saveButton = nullptr;
};

} // namespace vl
