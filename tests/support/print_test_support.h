#pragma once
// Helpers for the print screens' tests: marked PDF pages of given sizes,
// the installed printers the screens see, and pointer drags.

#include <QList>
#include <QPoint>
#include <QSizeF>
#include <QStringList>

class QWidget;

namespace vl::printtest {

// Writes a PDF with one page per size (in points). Each page carries marks
// that differ across the page (a labelled grid of black lines, filled corner
// squares, a diagonal), so a crop or a shift shows in a pixel comparison.
void writeMarkedPdf(const QString& path, const QList<QSizeF>& pagesInPoints);

// The printers that listing returns from now on, in this order.
void setPrinters(const QStringList& names);
// Listing printers fails with this message from now on.
void failPrinterListing(const QString& message);

// Presses the left button on `widget` at `from`, moves to `to` in a few
// steps, and releases it there (positions in the widget's coordinates).
void drag(QWidget* widget, QPoint from, QPoint to);

} // namespace vl::printtest
