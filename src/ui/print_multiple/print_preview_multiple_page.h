#pragma once
// The multiple-pages print screen: a run of at most ten consecutive pages of
// the document, gathered into a selected-pages document that is previewed and
// printed as it is. Each page of the preview shows a coarse picture as soon as
// a worker has drawn it, then the view's sharp drawing; a new range stops the
// drawing of the old one's pictures.

#include "core/common/length_units.h"
#include "core/pdf/print_layers.h"
#include "core/printing/print_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QHash>
#include <QImage>
#include <QSet>
#include <memory>
#include <QWidget>
#include <atomic>
#include <map>
#include <optional>

class QComboBox;
class QLineEdit;
class QStackedWidget;

namespace vl {

class AppText;
class OutlinedField;
class PdfPageView;
class PrimaryButton;
class PrintSidePanel;
class PrinterChoice;
class ScaleCorrectionRow;

struct PrintPreviewMultiplePageState {
    int documentPageCount = 0;
    int fromPage = 1;
    int toPage = 1;
    std::optional<QString> rangeError;
    std::optional<QString> tempSelectedPagesFile;
    bool isGeneratingPreview = false;
    bool hasJumpedToStart = false;
    QString selectedPaperSize = QStringLiteral("Letter");
    QList<Printer> printers;
    std::optional<Printer> selectedPrinter;
    bool isLoadingPrinters = false;
    // Why the latest selected-pages document could not be made, if it could not.
    std::optional<QString> generationError;
    // The unit of the scale check's measurements.
    LengthUnit unit = LengthUnit::Inches;
    // Pages of the current selected-pages document whose pictures are still to come.
    bool isDrawingPictures = false;
    // Pictures the worker drew, by selected-pages file (those of a range left
    // meanwhile included, as drawn: the worker stops at the next page).
    std::map<QString, int> picturesDrawn;
};

class PrintPreviewMultiplePage : public QWidget {
    Q_OBJECT
public:
    // The selected pages are composed from `file` without the content of the
    // layers `layers` hides.
    PrintPreviewMultiplePage(QString file, QString documentId, int initialPage, PrintLayers layers = {},
                             QWidget* parent = nullptr);
    ~PrintPreviewMultiplePage() override;

    const PrintPreviewMultiplePageState& state() const { return _state; }
    const QString& file() const { return _file; }
    const QString& documentId() const { return _documentId; }
    // The view showing the current selected-pages document (null while there is none).
    PdfPageView* previewView() const { return _pdfView; }

    void close();

Q_SIGNALS:
    // A selected-pages generation ended (taken or discarded); for tests.
    void generationFinished();

protected:
    // The wheel and Page Up / Page Down over the preview turn its pages.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> _loadDocumentPageCount();
    QCoro::Task<void> _updatePreview();
    QCoro::Task<void> runGenerations();
    // Draws a coarse picture of each page of `file`, made for `generation`,
    // one page at a time, and hands it to the view; stops when a newer range
    // comes.
    QCoro::Task<void> _drawPictures(QString file, quint64 generation);
    void _jumpToStartIfNeeded();
    QCoro::Task<void> _handlePrint();
    void _onFromTextChanged(const QString& text);
    void _onToTextChanged(const QString& text);
    void _onPrintPressed();
    void _onPrinterChosen();
    void _applyRememberedPaper();

    void buildUi();
    void redraw();
    // A new view for each document: the old one closes its document on a
    // worker, so neither opening nor dropping a preview waits for the engine.
    void _showPreview(const QString& file);
    void _dropPreview();

    QString _file;
    QString _documentId;
    int _initialPage;
    PrintLayers _layers;
    PrintPreviewMultiplePageState _state;
    // Each generation gets a number; only the newest one's result is kept.
    quint64 _generation = 0;
    // `_generation` for the workers: picture work of an older one is skipped.
    std::shared_ptr<std::atomic<quint64>> _latestGeneration = std::make_shared<std::atomic<quint64>>(0);
    // Pictures of the current document's pages (given to each new view).
    QHash<int, QImage> _pictures;
    bool _generationRunning = false;
    // What the Print button may do, as of the last drawing.
    bool _printAllowed = false;
    QString _shownPreviewFile;
    // The view could not open the shown document.
    bool _previewFailed = false;
    // Selected-pages files handed to a print job are deleted only when the job
    // has taken them, even if the range changes or the screen closes meanwhile.
    struct WorkingFiles {
        QHash<QString, int> printing; // jobs under way per file
        QSet<QString> deleteWhenPrinted;
        void release(const QString& path);
        void printed(const QString& path);
    };
    std::shared_ptr<WorkingFiles> _files = std::make_shared<WorkingFiles>();

    QStackedWidget* _previewArea = nullptr;
    AppText* _previewFailure = nullptr;
    PdfPageView* _pdfView = nullptr;
    PrintSidePanel* _panel = nullptr;
    QComboBox* _paperDropdown = nullptr;
    PrinterChoice* _printers = nullptr;
    OutlinedField* _fromField = nullptr;
    OutlinedField* _toField = nullptr;
    AppText* _rangeMessage = nullptr;
    QComboBox* _unitsDropdown = nullptr;
    ScaleCorrectionRow* _scaleRow = nullptr;
    PrimaryButton* _printButton = nullptr;
};

} // namespace vl
