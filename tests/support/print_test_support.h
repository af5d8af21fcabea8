#pragma once
// Helpers for the print screens' tests: marked PDF pages of given sizes,
// the installed printers the screens see, the window they open in, and
// pointer drags.

#include <QList>
#include <QPoint>
#include <QSize>
#include <QSizeF>
#include <QStringList>

#include "core/common/preferences.h"
#include "core/printing/print_service.h"

#include <memory>

class QLineEdit;
class QWidget;

namespace vl {
class NavigationStack;
}

namespace vl::printtest {

// A one-page marked PDF of this size in `folder` (written once, then reused).
QString markedPage(const QString& folder, double widthPt, double heightPt);

// Writes `bytes` to `path` (a damaged or foreign file for a failure case).
void writeBytes(const QString& path, const QByteArray& bytes);

// Gives `field` the focus and types `text` over what it holds, as a user does;
// an empty text erases it.
void type(QLineEdit* field, const QString& text);

// With VL_SCREENSHOT_DIR set, saves `window` (and `dialog`, if any) there as
// NAME.png and NAME-dialog.png for looking at the screens; no effect otherwise.
void saveScreenshot(QWidget* window, const QString& name, QWidget* dialog = nullptr);

// True once a print screen's printers are listed (its "Loading printers..."
// row has gone); false after `timeoutMs`.
bool waitForPrinters(QWidget* screen, int timeoutMs = 10000);

// Writes a PDF with one page per size (in points). Each page carries marks
// that differ across the page (a labelled grid of black lines, filled corner
// squares, a diagonal), so a crop or a shift shows in a pixel comparison.
void writeMarkedPdf(const QString& path, const QList<QSizeF>& pagesInPoints);

// A print service for screen tests: the printers it lists, a listing that
// fails, and every job it receives. Jobs wait while `holdJobs` is set, so a
// test can look at the screen while a job is under way.
class FakePrintService : public PrintService {
public:
    struct Job {
        QString printer;
        QString file;
        QByteArray bytes; // the file's content when the job arrived
        int copies = 0;
        QList<PrintOption> options;
    };
    QStringList printers;
    QString listingError;      // non-empty: listing throws this
    QString printError;        // non-empty: printing throws this
    bool holdJobs = false;
    // What every printer reports it cannot reach, in points; none: it does not say.
    std::optional<PrintableMargins> margins;
    QList<Job> jobs;
    int jobsUnderWay = 0;

    QList<Printer> listPrinters() override;
    QCoro::Task<std::optional<PrinterCapabilities>> readWindowsCapabilities(QString printerName) override;
    QCoro::Task<> printPdf(QString printerName, QString pdfPath, int copies, QList<PrintOption> options) override;
    QCoro::Task<std::optional<PrintableMargins>> readPrintableMargins(QString printerName, double widthMm,
                                                                      double heightMm) override;
};

// Installs a fresh FakePrintService listing these printers and returns it.
FakePrintService* installFakePrintService(const QStringList& printers);

// Shows a window of `size` holding a navigation stack whose first page stands
// for the viewer (`viewer`, or a plain label); print screens are pushed onto
// `stack`. The caller deletes `window`. False when it could not be made active.
bool showScreenWindow(QWidget*& window, NavigationStack*& stack, QSize size, QWidget* viewer = nullptr);

// Starts a print-screen test case: the message history cleared, the remembered
// printer, paper and unit afresh (a new `preferences`, installed), and the
// window shown as showScreenWindow shows it.
bool startScreenCase(std::unique_ptr<MemoryPreferences>& preferences, QWidget*& window, NavigationStack*& stack,
                     QSize size, QWidget* viewer = nullptr);

// Presses the left button on `widget` at `from`, moves to `to` in a few
// steps, and releases it there (positions in the widget's coordinates).
void drag(QWidget* widget, QPoint from, QPoint to);

} // namespace vl::printtest
