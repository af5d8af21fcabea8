/*
 * Keeps the single-page print area's width and height, in inches, within limits set by the chosen
 * paper and orientation, the page size read from the document, and any reserved printer margin.
 * choosePaper, chooseOrientation and setPageInfo only change the limits through applyPaper or
 * pdfInfo and do not clamp; the caller then calls clampSelectionToPaper. Text edits and handle
 * drags clamp at once. The preview converts between inches and box pixels using the page size, or
 * 8.5 × 11 before the page is read.
 */
#include "core/printing/print_area_selection.h"
#include "core/common/number_format.h"
#include "core/printing/paper_sizes.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace vl {

double clampInches(double value, double lower, double upper) {
    // NaN fails every comparison, so without this test it would pass both bound checks and be
    // stored as the size.
    if (std::isnan(value)) return upper;
    if (value < lower) return lower;
    if (value > upper) return upper;
    return value;
}

QString initialSizeText(double inches) { return displayReal(inches); }
QString fixedSizeText(double inches) { return displayFixed(inches, 2); }

// Starts on Letter in portrait, so the area begins as the whole 8.5 × 11 paper.
PrintAreaSelection::PrintAreaSelection() : selectedPaperSize(QStringLiteral("Letter")) {
    applyPaper();
    selectionWidth = paperWidth;
    selectionHeight = paperHeight;
}

void PrintAreaSelection::applyPaper() {
    const std::optional<PaperSize> paper = findPaperSize(selectedPaperSize);
    const double w = paper ? paper->width : 8.5;
    const double h = paper ? paper->height : 11.0;
    // Landscape swaps the table's portrait sides: A4 landscape gives 11.69 wide by 8.27 high.
    paperWidth = isLandscape ? h : w;
    paperHeight = isLandscape ? w : h;
}

double PrintAreaSelection::limitPageWidth() const { return pdfInfo ? pdfInfo->width : paperWidth; }
double PrintAreaSelection::limitPageHeight() const { return pdfInfo ? pdfInfo->height : paperHeight; }
// The smaller of the page and the paper less the reserved margin. For example, an 8.5 in wide page
// on Letter landscape (11 in) with 0.5 reserved gives min(8.5, 10.5) = 8.5.
double PrintAreaSelection::maxWidth() const { return std::min(limitPageWidth(), paperWidth - reservedWidth); }
double PrintAreaSelection::maxHeight() const { return std::min(limitPageHeight(), paperHeight - reservedHeight); }

double PrintAreaSelection::minAllowedWidth() const {
    // The base minimum gives way to the maximum, so the lower bound never exceeds the upper. On a
    // 3 in wide page the width range collapses to [3, 3].
    return std::min(maxWidth(), isLandscape ? kLandscapeBaseMinWidth : kPortraitBaseMinWidth);
}
double PrintAreaSelection::minAllowedHeight() const {
    return std::min(maxHeight(), isLandscape ? kLandscapeBaseMinHeight : kPortraitBaseMinHeight);
}

bool PrintAreaSelection::clampSelectionToPaper() {
    const double w = clampInches(selectionWidth, minAllowedWidth(), maxWidth());
    const double h = clampInches(selectionHeight, minAllowedHeight(), maxHeight());
    // An exact comparison is enough because clampInches returns the value itself when it is
    // already in range.
    if (w == selectionWidth && h == selectionHeight) return false;
    selectionWidth = w;
    selectionHeight = h;
    return true;
}

std::optional<QString> PrintAreaSelection::orientationMismatchWarning() const {
    // Areas within 0.0001 in of square get no warning, so rounding in the fields cannot flip it
    // between the two messages.
    if (std::abs(selectionWidth - selectionHeight) < 0.0001) return std::nullopt;
    if (selectionWidth > selectionHeight && !isLandscape)
        return QCoreApplication::translate("vl::PrintAreaSelection", "Your selection would fit better in Landscape.");
    if (selectionWidth < selectionHeight && isLandscape)
        return QCoreApplication::translate("vl::PrintAreaSelection", "Your selection would fit better in Portrait.");
    return std::nullopt;
}

void PrintAreaSelection::setPageInfo(const PageInfo& info) { pdfInfo = info; }

bool PrintAreaSelection::choosePaper(const QString& name) {
    if (!findPaperSize(name)) return false;
    selectedPaperSize = name;
    applyPaper();
    return true;
}

void PrintAreaSelection::chooseOrientation(bool landscape) {
    isLandscape = landscape;
    applyPaper();
}

bool PrintAreaSelection::setWidthFromText(const QString& text, LengthUnit unit) {
    const auto value = parseDecimalText(text, displayLocale());
    if (!value) return false;
    // The value is converted to inches before clamping, so the limits are always compared in
    // inches whatever unit the field uses.
    selectionWidth = clampInches(toInches(*value, unit), minAllowedWidth(), maxWidth());
    return true;
}

bool PrintAreaSelection::setHeightFromText(const QString& text, LengthUnit unit) {
    const auto value = parseDecimalText(text, displayLocale());
    if (!value) return false;
    selectionHeight = clampInches(toInches(*value, unit), minAllowedHeight(), maxHeight());
    return true;
}

double PrintAreaSelection::previewPageWidth() const { return pdfInfo ? pdfInfo->width : 8.5; }
double PrintAreaSelection::previewPageHeight() const { return pdfInfo ? pdfInfo->height : 11.0; }

std::optional<double> PrintAreaSelection::previewRatio() const {
    // A zero height would divide by zero, so it is treated like an unread page.
    if (!pdfInfo || pdfInfo->height == 0) return std::nullopt;
    return pdfInfo->width / pdfInfo->height;
}

double PrintAreaSelection::overlayWidth(double boxWidth) const {
    const double pageWidth = previewPageWidth();
    if (pageWidth == 0) return 0;
    // The overlay is the area's share of the page times the box. A 4.25 in area on an 8.5 in page
    // in a 400 px box gives 200 px. The clamp keeps the overlay inside the box when the area is
    // larger than the preview page.
    return clampInches(boxWidth * selectionWidth / pageWidth, 0, boxWidth);
}

double PrintAreaSelection::overlayHeight(double boxHeight) const {
    const double pageHeight = previewPageHeight();
    if (pageHeight == 0) return 0;
    return clampInches(boxHeight * selectionHeight / pageHeight, 0, boxHeight);
}

bool PrintAreaSelection::dragHandle(double dx, double dy, double boxWidth, double boxHeight) {
    // Written as !(x > 0) so that NaN box sizes are rejected too, not only zero or negative ones.
    if (!(boxWidth > 0) || !(boxHeight > 0)) return false;
    selectionWidth =
        clampInches(selectionWidth + dx / boxWidth * previewPageWidth(), minAllowedWidth(), maxWidth());
    selectionHeight =
        clampInches(selectionHeight + dy / boxHeight * previewPageHeight(), minAllowedHeight(), maxHeight());
    return true;
}

} // namespace vl
