#pragma once
// Page geometry shared by every print and preview path: what a viewer shows of a
// page (CropBox clipped to MediaBox, any origin), its /Rotate (inherited,
// normalised) and its /UserUnit. Everything that measures or places a page goes
// through pageGeometry(), so the printed inch and the shown inch never disagree.
//
//   QPDFPageObjectHelper page = ...;
//   PageGeometry g = pageGeometry(page);
//   g.widthPoints(), g.heightPoints()   // shown size in real points
//   g.toDisplay()                      // page user space -> top-left, y-down points

#include <qpdf/QPDFPageObjectHelper.hh>

#include <string>

namespace vl {

// A 2-D affine map in PDF order [a b c d e f]: x' = a·x + c·y + e, y' = b·x + d·y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static Affine translate(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    // First this map, then `next`.
    Affine then(const Affine& next) const;
    Affine inverted() const;
    void apply(double x, double y, double& outX, double& outY) const;
    // Operands of a `cm` operator, locale-free.
    std::string cmOperands() const;
};

struct PdfBox {
    double llx = 0, lly = 0, urx = 0, ury = 0;
    double width() const { return urx - llx; }
    double height() const { return ury - lly; }
};

struct PageGeometry {
    PdfBox visible;        // in the page's user space (unscaled by /UserUnit)
    int rotate = 0;        // 0, 90, 180 or 270, clockwise
    double userUnit = 1.0; // points per user-space unit

    // The shown size in points: rotation applied, /UserUnit included.
    double widthPoints() const;
    double heightPoints() const;
    // Maps the page's user space to display space: origin at the shown top-left
    // corner, x to the right, y downward, in points.
    Affine toDisplay() const;
};

// Throws vl::AppException when the page has no usable MediaBox.
PageGeometry pageGeometry(QPDFPageObjectHelper page);

// A /Rotate value as 0, 90, 180 or 270, read the way the preview's renderer
// reads one that is not a multiple of 90 (whole quarter turns toward zero).
int normalisedRotation(QPDFObjectHandle rotate);
// Whether a /Rotate value needs writing as its normalised form before another
// reader sees it (not an integral multiple of 90).
bool hasIrregularRotation(QPDFObjectHandle rotate);

// A number for PDF syntax: plain decimal, never an exponent, no locale.
std::string pdfNumber(double value);

} // namespace vl
