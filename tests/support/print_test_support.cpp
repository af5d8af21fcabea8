/*
 * Builds the fixtures shared by the print-screen tests: hand-written PDF files whose pages carry
 * marks that reveal any crop or shift, a fake print service installed as the process-wide
 * PrintService, and a window holding a NavigationStack that screens are pushed onto.
 * startScreenCase clears the MessageBar history, installs a fresh MemoryPreferences and shows the
 * window. installFakePrintService swaps in a new fake and keeps every earlier fake alive until
 * exit. Input helpers send keys and mouse events straight to widgets, and markedPage caches files
 * by size inside the given folder.
 */
#include "print_test_support.h"
#include "core/common/app_exception.h"
#include "core/printing/print_service.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPageSize>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QWidget>
#include <QTest>
#include <QTimer>
#include <QCoroTimer>
#include <memory>

namespace vl::printtest {

namespace {

// Fixed notation with three decimals gives plain PDF reals without exponent forms, which PDF
// number syntax does not allow; 595.44 becomes "595.440".
QByteArray num(double v) { return QByteArray::number(v, 'f', 3); }

// Marks of one page in PDF space (origin bottom-left), given the page size.
QByteArray pageContent(double w, double h, int pageNumber) {
    QByteArray c;
    // Paints the whole page white first, so rendered pixels outside the marks have a known colour.
    c += "1 1 1 rg 0 0 " + num(w) + " " + num(h) + " re f\n";
    c += "0 0 0 RG 1.5 w\n";
    // Grid lines fall every 72 points and start at 72, so no line sits on the left edge. The
    // horizontal lines use h - y, so they are measured from the top, like the squares below.
    for (double x = 72; x < w; x += 72) c += num(x) + " 0 m " + num(x) + " " + num(h) + " l S\n";
    for (double y = 72; y < h; y += 72) c += "0 " + num(h - y) + " m " + num(w) + " " + num(h - y) + " l S\n";
    // Small squares in a pattern that differs from cell to cell.
    c += "0 0 0 rg\n";
    // Only cells where 3gx + 5gy is a multiple of 7 get a square, for example (0,0), (2,3) and
    // (1,5). This makes the pattern differ from cell to cell.
    for (int gx = 0; gx * 72 < w; ++gx)
        for (int gy = 0; gy * 72 < h; ++gy)
            if ((gx * 3 + gy * 5) % 7 == 0) {
                // The offset inside a cell depends on gx mod 3 and gy mod 4. Cell (2,3) puts its
                // 20-point square at x = 144+8+24 = 176 and top = 216+8+27 = 251.
                const double x = gx * 72 + 8 + (gx % 3) * 12, top = gy * 72 + 8 + (gy % 4) * 9;
                // PDF y grows upward, so the square's bottom edge is h - top - 20.
                c += num(x) + " " + num(h - top - 20) + " 20 20 re f\n";
            }
    // A black square near the top-left corner and a grey one near the bottom-right corner let a
    // comparison tell the two corners apart.
    c += "0 0 0 rg 18 " + num(h - 54) + " 36 36 re f\n";
    c += "0.4 0.4 0.4 rg " + num(w - 54) + " 18 36 36 re f\n";
    // A 4-point-wide diagonal runs from the top-left corner to the bottom-right corner.
    c += "0 0 0 RG 4 w 0 " + num(h) + " m " + num(w) + " 0 l S\n";
    // Uses the font resource F1 that each page dictionary maps to object 3, placed 120 points
    // below the top.
    c += "BT /F1 18 Tf 0 0 0 rg 100 " + num(h - 120) + " Td (Page " + QByteArray::number(pageNumber) + ") Tj ET\n";
    return c;
}

} // namespace

// Object numbers are fixed by the order of appends: 1 is the catalog, 2 the page tree, 3 the font,
// then page i is object 4+2i and its content stream is 5+2i. The Kids list and each /Contents
// reference depend on this order.
void writeMarkedPdf(const QString& path, const QList<QSizeF>& pagesInPoints) {
    // Written by hand so that page sizes are exact reals (595.44 x 841.68).
    const int n = int(pagesInPoints.size());
    QList<QByteArray> objects; // object i+1
    QByteArray kids;
    for (int i = 0; i < n; ++i) kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Count " + QByteArray::number(n) + " /Kids [" + kids + "] >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (int i = 0; i < n; ++i) {
        const double w = pagesInPoints[i].width(), h = pagesInPoints[i].height();
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(w) + " " + num(h) +
                       "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(5 + 2 * i) +
                       " 0 R >>";
        const QByteArray content = pageContent(w, h, i + 1);
        // /Length must equal the stream's byte count. It includes the content's final newline,
        // which separates the content from endstream.
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qint64> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Each object's byte offset is taken before the object is appended, because the
        // cross-reference table points at the start of "N 0 obj".
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qint64 xref = pdf.size();
    // The table starts at object 0, the free-list head, so it holds objects.size()+1 entries, each
    // exactly 20 bytes. One page gives 5 objects and /Size 6.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qint64 o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(pdf);
}

QString markedPage(const QString& folder, double widthPt, double heightPt) {
    // QString::arg formats the doubles, so sizes 595.44 by 841.68 give page_595.44x841.68.pdf. An
    // existing file is reused without its content being checked.
    const QString path = QDir(folder).filePath(QStringLiteral("page_%1x%2.pdf").arg(widthPt).arg(heightPt));
    if (!QFile::exists(path)) writeMarkedPdf(path, {{widthPt, heightPt}});
    return path;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    // Selecting everything first makes the typed keys replace the old text. For an empty text, one
    // Backspace deletes the selection.
    field->selectAll();
    if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
    else QTest::keyClicks(field, text);
}

void saveScreenshot(QWidget* window, const QString& name, QWidget* dialog) {
    const QString dir = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QTest::qWait(400); // the previews' renders follow the size after a short pause
    window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (dialog) dialog->grab().save(dir + QLatin1Char('/') + name + QStringLiteral("-dialog.png"));
}

bool waitForPrinters(QWidget* screen, int timeoutMs) {
    return QTest::qWaitFor(
        [screen] {
            auto* loading = screen->findChild<QWidget*>(QStringLiteral("printersLoading"));
            // The wait succeeds only once the printersLoading child exists and is hidden relative
            // to screen; while it is missing, polling continues.
            return loading && !loading->isVisibleTo(screen);
        },
        timeoutMs);
}

QList<Printer> FakePrintService::listPrinters() {
    if (!listingError.isEmpty()) throw AppException(listingError);
    QList<Printer> list;
    // Each Printer is built from its name alone.
    for (const QString& name : printers) list << Printer{name};
    return list;
}

QCoro::Task<std::optional<PrintableMargins>> FakePrintService::readPrintableMargins(QString, double, double) {
    // The printer and the paper size are ignored: every call gives the same margins.
    co_return margins;
}

QCoro::Task<std::optional<PrinterCapabilities>> FakePrintService::readWindowsCapabilities(QString) {
    PrinterCapabilities caps;
    // The printer name is ignored; Letter and A4 are offered with their sizes in millimetres.
    caps.paperSizes = {{1, QStringLiteral("Letter"), 215.9, 279.4}, {9, QStringLiteral("A4"), 210, 297}};
    co_return caps;
}

QCoro::Task<> FakePrintService::printPdf(QString printerName, QString pdfPath, int copies, QList<PrintOption> options) {
    // jobsUnderWay counts a job from entry until holding ends, so a test can observe a held job.
    // Waiting in 10 ms single-shot steps lets the event loop run while holdJobs stays true.
    ++jobsUnderWay;
    while (holdJobs) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(10);
        co_await timer;
    }
    --jobsUnderWay;
    // The error check comes after the hold, so a held job fails only once it is released.
    if (!printError.isEmpty()) throw AppException(printError);
    QFile file(pdfPath);
    Job job{printerName, pdfPath, {}, copies, options};
    // The file's bytes are captured when the job arrives, so a later change to the file does not
    // alter the recorded job.
    if (file.open(QIODevice::ReadOnly)) job.bytes = file.readAll();
    else throw AppException(QStringLiteral("cannot open ") + pdfPath);
    jobs << job;
}

FakePrintService* installFakePrintService(const QStringList& printers) {
    // Owns the installed fake; each call moves the previous one into the retired list, which is
    // never emptied.
    static std::unique_ptr<FakePrintService> current;
    auto next = std::make_unique<FakePrintService>();
    next->printers = printers;
    PrintService::setInstance(next.get());
    // The previous one may still be awaited by a job of a closed screen; keep it.
    static QList<std::shared_ptr<FakePrintService>> retired;
    if (current) retired << std::shared_ptr<FakePrintService>(current.release());
    current = std::move(next);
    return current.get();
}

bool showScreenWindow(QWidget*& window, NavigationStack*& stack, QSize size, QWidget* viewer) {
    window = new QWidget;
    window->resize(size);
    // The stack takes window as its parent, so deleting window also deletes the stack and every
    // pushed page.
    stack = new NavigationStack({}, window);
    stack->resize(window->size());
    stack->push(viewer ? viewer : new QLabel(QStringLiteral("viewer")));
    window->show();
    // The window is made active before waiting, so key clicks reach its focus widget.
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

bool startScreenCase(std::unique_ptr<MemoryPreferences>& preferences, QWidget*& window, NavigationStack*& stack,
                     QSize size, QWidget* viewer) {
    MessageBar::clearHistory();
    preferences = std::make_unique<MemoryPreferences>();
    Preferences::setInstance(preferences.get());
    return showScreenWindow(window, stack, size, viewer);
}

void drag(QWidget* widget, QPoint from, QPoint to) {
    auto send = [widget](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    // The press uses the widget's coordinates as they are before anything moves.
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The widget moves under the pointer as the area grows; positions are
    // given relative to where it was when the drag started.
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    constexpr int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        // Each move is interpolated in global coordinates from the starting origin and then mapped
        // back. From (10,10) to (50,30), the four moves land at offsets (20,15), (30,20), (40,25)
        // and (50,30).
        const QPoint global = origin + from + (to - from) * i / steps;
        QMouseEvent event(QEvent::MouseMove, QPointF(widget->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    const QPoint end = origin + to;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(widget->mapFromGlobal(end)), QPointF(end), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace vl::printtest
