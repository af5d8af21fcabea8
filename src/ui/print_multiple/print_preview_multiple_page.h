#pragma once
// The multiple-pages print screen: a run of at most ten consecutive pages of
// the document, gathered into a selected-pages document that is previewed and
// printed as it is.

#include "core/common/length_units.h"
#include "core/printing/print_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QHash>
#include <QSet>
#include <memory>
#include <QWidget>
#include <optional>

class QComboBox;
class QLineEdit;
class QPdfDocument;
class QPdfView;
class QStackedWidget;

namespace vl {

class AppText;
class PrimaryButton;
class PrintSidePanel;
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
};

class PrintPreviewMultiplePage : public QWidget {
    Q_OBJECT
public:
    PrintPreviewMultiplePage(QString file, QString documentId, int initialPage, QWidget* parent = nullptr);
    ~PrintPreviewMultiplePage() override;

    const PrintPreviewMultiplePageState& state() const { return _state; }
    const QString& file() const { return _file; }
    const QString& documentId() const { return _documentId; }
    QPdfView* previewView() const { return _pdfView; }
    QPdfDocument* previewDocument() const { return _pdfDocument; }

    void close();

Q_SIGNALS:
    // A selected-pages generation ended (taken or discarded); for tests.
    void generationFinished();

private:
    void _fetchPrinters();
    QCoro::Task<void> _loadDocumentPageCount();
    QCoro::Task<void> _updatePreview();
    QCoro::Task<void> runGenerations();
    void _jumpToStartIfNeeded();
    QCoro::Task<void> _handlePrint();
    void _onFromTextChanged(const QString& text);
    void _onToTextChanged(const QString& text);
    void _onPrintPressed();
    void _onPrinterChosen(int index);
    void _applyRememberedPaper();

    void buildUi();
    void redraw();

    QString _file;
    QString _documentId;
    int _initialPage;
    PrintPreviewMultiplePageState _state;
    // Each generation gets a number; only the newest one's result is kept.
    quint64 _generation = 0;
    bool _generationRunning = false;
    // What the Print button may do, as of the last drawing.
    bool _printAllowed = false;
    QString _shownPreviewFile;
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
    QPdfView* _pdfView = nullptr;
    QPdfDocument* _pdfDocument = nullptr;
    PrintSidePanel* _panel = nullptr;
    QComboBox* _paperDropdown = nullptr;
    QWidget* _printersLoadingRow = nullptr;
    QComboBox* _printerDropdown = nullptr;
    QLineEdit* _fromField = nullptr;
    QLineEdit* _toField = nullptr;
    AppText* _rangeMessage = nullptr;
    QComboBox* _unitsDropdown = nullptr;
    ScaleCorrectionRow* _scaleRow = nullptr;
    PrimaryButton* _printButton = nullptr;
};

} // namespace vl
