#pragma once
// The printing area of the single-page print screen: a rectangle of the page
// anchored at the page's top-left corner, sized in inches, always kept inside
// the page and the chosen paper. Pure rules, no widgets: the screen holds one of
// these as its state and redraws from it.

#include "core/common/length_units.h"
#include "core/common/number_format.h"
#include "core/models/document_info.h"

#include <QString>
#include <optional>

namespace vl {

// Clamps `value` to [lower, upper]; a value that is not a number counts as
// above every bound (so it gives `upper`).
double clampInches(double value, double lower, double upper);

// Field text right after opening: shortest exact decimal form ("8.5", "11.0").
QString initialSizeText(double inches);
// Field text after a clamp, a drag, Enter or leaving the field: two decimals.
QString fixedSizeText(double inches);

inline constexpr double kPortraitBaseMinWidth = 3.5;
inline constexpr double kPortraitBaseMinHeight = 5.0;
inline constexpr double kLandscapeBaseMinWidth = 5.0;
inline constexpr double kLandscapeBaseMinHeight = 3.5;

class PrintAreaSelection {
public:
    PrintAreaSelection();

    // --- state -------------------------------------------------------------
    std::optional<PageInfo> pdfInfo;      // size of the page once read
    QString selectedPaperSize;            // a name of the paper table
    double paperWidth;                    // chosen paper in the chosen orientation
    double paperHeight;
    bool isLandscape = false;
    double selectionWidth;                // the printing area, inches
    double selectionHeight;
    // While the area is kept inside the printer's printable area: what the
    // printer cannot reach along the area's width and height (0 otherwise).
    double reservedWidth = 0.0;
    double reservedHeight = 0.0;

    // --- limits ------------------------------------------------------------
    // Page size the limits use: the page once read, the paper until then.
    double limitPageWidth() const;
    double limitPageHeight() const;
    double maxWidth() const;
    double maxHeight() const;
    double minAllowedWidth() const;
    double minAllowedHeight() const;

    // Brings the area within its limits. Returns true when it changed (the
    // caller then rewrites both field texts with two decimals).
    bool clampSelectionToPaper();

    // "Your selection would fit better in Landscape." / "... Portrait." or none.
    std::optional<QString> orientationMismatchWarning() const;

    // --- change rules --------------------------------------------------------
    // The page size has been read.
    void setPageInfo(const PageInfo& info);
    // A name of the paper table; an unknown name changes nothing (returns false).
    bool choosePaper(const QString& name);
    void chooseOrientation(bool landscape);
    // Every edit of a size field. Returns false (nothing changed) when the text
    // is not a number; otherwise the value, typed in `unit`, is clamped and
    // stored in inches.
    bool setWidthFromText(const QString& text, LengthUnit unit = LengthUnit::Inches);
    bool setHeightFromText(const QString& text, LengthUnit unit = LengthUnit::Inches);

    // --- preview -------------------------------------------------------------
    // Page size the preview draws: the page once read, 8.5 x 11 until then.
    double previewPageWidth() const;
    double previewPageHeight() const;
    // Width / height of the page, or none when unknown or the height is 0.
    std::optional<double> previewRatio() const;
    // Size of the red area in a box of boxWidth x boxHeight pixels.
    double overlayWidth(double boxWidth) const;
    double overlayHeight(double boxHeight) const;
    // One movement of the handle by (dx, dy) pixels in a box of that size.
    // Ignored (false) when the box is empty; otherwise the area is set and
    // clamped.
    bool dragHandle(double dx, double dy, double boxWidth, double boxHeight);

private:
    void applyPaper();
};

} // namespace vl
