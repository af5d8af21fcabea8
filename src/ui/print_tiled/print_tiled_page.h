#pragma once
// The tiled print screen: one page of the document cut into sheets of the
// chosen paper at true size, within the printer's real margins. The preview
// shows the grid; sheets without ink start off; a click switches a sheet, a
// drag chooses the region to tile. "Print" sends the chosen sheets as one job,
// "Save as PDF..." writes them to a file.
//
// The preview comes in two steps: a coarse picture at once, then the sharp
// one, from which the empty sheets are found. Every change of choices lays
// the sheets out again on a worker, the latest change winning; until the grid
// for the current choices is there, clicks on sheets, Print and Save wait.

#include "core/common/length_units.h"
#include "core/pdf/print_layers.h"
#include "core/printing/print_service.h"
#include "core/printing/tile_layout.h"
#include "ui/components/print/paper_printer_options.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <map>
#include <optional>

class QComboBox;
class QLineEdit;
class QScrollArea;
class QThreadPool;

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
    bool hasCoarsePreview = false; // the first, coarse picture is shown
    bool layoutPending = false;    // `layout` is not yet the grid of the current choices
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
    ~PrintTiledPage() override;

    const PrintTiledPageState& state() const { return _state; }
    TilePreviewView* preview() const { return _preview; }
    void close();

Q_SIGNALS:
    // The preview image and the empty sheets are known (tests, screenshots).
    void previewReady();
    // A save ended (tests).
    void saveFinished(bool ok);
    // The grid of the current choices is laid out and shown.
    void layoutApplied();

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _print();
    QCoro::Task<void> _save(QString path);
    void _relayout();
    QCoro::Task<void> _layOut(quint64 request, TileOptions options, QImage image, std::map<QString, bool> byHand);
    void _onOverlapEdited(const QString& text);
    void _onSheetClicked(int index);
    void _onRegionDragged(PlanRect region);
    TileOptions options() const;

    void buildUi();
    void redraw();

    QString _documentId;
    PrintLayers _layers;
    PrintTiledPageState _state;
    // Layouts run one at a time on a worker of their own (never behind a
    // preview being drawn); a request overtaken by a newer one is skipped
    // before it starts and dropped when it ends.
    QThreadPool* _layoutPool = nullptr;
    quint64 _layoutRequest = 0;
    bool _previewAnnounced = false;
    // Cleared when the screen goes: picture work still queued for it is skipped.
    std::shared_ptr<std::atomic<bool>> _open = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<quint64>> _latestLayout = std::make_shared<std::atomic<quint64>>(0);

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
