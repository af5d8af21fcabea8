// TEMPORARY stand-ins until the printing core lands on main.
#include "core/printing/printui_pending.h"
#include "core/common/app_exception.h"
#include <QCoroFuture>
#include <QPdfDocument>
#include <QtConcurrent/QtConcurrentRun>
namespace vl {
// Reads the first page's size on a worker thread and converts points to inches by dividing by 72,
// so a 612 x 792 pt page gives 8.5 x 11.
QCoro::Task<PageInfo> getPdfInfo(QString path) {
    auto f = QtConcurrent::run([path] {
        QPdfDocument d;
        // A load error or an empty document comes back as -1 x -1; the negative width is turned
        // into an AppException after the await, on the caller's side.
        if (d.load(path) != QPdfDocument::Error::None || d.pageCount() < 1) return PageInfo{-1, -1};
        const QSizeF s = d.pagePointSize(0);
        return PageInfo{s.width() / 72.0, s.height() / 72.0};
    });
    PageInfo info = co_await f;
    if (info.width < 0) throw AppException(QStringLiteral("Cannot read ") + path);
    co_return info;
}
QCoro::Task<void> printSinglePage(SinglePagePrintRequest) {
    throw AppException(QStringLiteral("Printing is not available yet"));
    co_return;
}
// Counts pages on a worker thread; only a load failure (-1) throws, while a readable document with
// no pages returns 0.
QCoro::Task<int> getPageCount(QString path) {
    auto f = QtConcurrent::run([path] {
        QPdfDocument d;
        if (d.load(path) != QPdfDocument::Error::None) return -1;
        return d.pageCount();
    });
    int n = co_await f;
    if (n < 0) throw AppException(QStringLiteral("Cannot read ") + path);
    co_return n;
}
QCoro::Task<QString> generateSelectedPagesPdfAsync(QString, int, int, QString) {
    throw AppException(QStringLiteral("not available yet"));
    co_return QString();
}
QCoro::Task<void> printSelectedPages(MultiplePagesPrintRequest) {
    throw AppException(QStringLiteral("Printing is not available yet"));
    co_return;
}
} // namespace vl
