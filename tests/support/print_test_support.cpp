#include "print_test_support.h"
#include "core/common/app_exception.h"
#include "core/printing/printui_pending.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>

namespace vl::printtest {

void writeMarkedPdf(const QString& path, const QList<QSizeF>& pagesInPoints) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    for (int i = 0; i < pagesInPoints.size(); ++i) {
        const QSizeF size = pagesInPoints[i];
        writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        if (i == 0) {
            if (!painter.begin(&writer)) return;
        } else {
            writer.newPage();
        }
        painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
        painter.setPen(QPen(Qt::black, 1.5));
        // An inch grid with a label in each cell of the first rows and columns.
        for (double x = 72; x < size.width(); x += 72) painter.drawLine(QPointF(x, 0), QPointF(x, size.height()));
        for (double y = 72; y < size.height(); y += 72) painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        painter.setFont(font);
        for (int gx = 0; gx * 72 < size.width() && gx < 12; ++gx)
            for (int gy = 0; gy * 72 < size.height() && gy < 16; ++gy)
                if ((gx + gy) % 2 == 0)
                    painter.drawText(QPointF(gx * 72 + 10, gy * 72 + 30), QStringLiteral("%1,%2").arg(gx).arg(gy));
        painter.fillRect(QRectF(18, 18, 36, 36), Qt::black);
        painter.fillRect(QRectF(size.width() - 54, size.height() - 54, 36, 36), Qt::darkGray);
        painter.setPen(QPen(Qt::black, 4));
        painter.drawLine(QPointF(0, 0), QPointF(size.width(), size.height()));
        painter.drawText(QPointF(100, 120), QStringLiteral("Page %1").arg(i + 1));
    }
    painter.end();
}

void setPrinters(const QStringList& names) {
    PrinterUtils::lister() = [names] {
        QList<Printer> printers;
        for (const QString& n : names) printers << Printer{n};
        // Physical printers first, as the real listing orders them.
        auto soft = [](const Printer& p) {
            const QString n = p.name.toLower();
            for (const char* w : {"pdf", "xps", "onenote", "fax", "virtual", "document writer"})
                if (n.contains(QLatin1String(w))) return true;
            return false;
        };
        std::stable_sort(printers.begin(), printers.end(),
                         [&](const Printer& a, const Printer& b) { return !soft(a) && soft(b); });
        return printers;
    };
}

void failPrinterListing(const QString& message) {
    PrinterUtils::lister() = [message]() -> QList<Printer> { throw AppException(message); };
}

void drag(QWidget* widget, QPoint from, QPoint to) {
    auto send = [widget](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The widget moves under the pointer as the area grows; positions are
    // given relative to where it was when the drag started.
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    constexpr int steps = 4;
    for (int i = 1; i <= steps; ++i) {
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
