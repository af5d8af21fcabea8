#pragma once
// What the sheet content reader (sheet_content.h) needs of a page's
// resources: fonts' widths and boxes, XObjects' kinds and boxes; not for use elsewhere.

#include "core/pdf/page_geometry.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <limits>
#include <vector>

namespace vl::sheet_detail {

// A box that grows by points; empty until the first one.
struct Extent {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -std::numeric_limits<double>::infinity(), y1 = x1;
    void add(double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
    // The extent, widened by `r` each side, mapped through `m`.
    PdfBox mapped(const Affine& m, double r) const {
        Extent out;
        for (double x : {x0 - r, x1 + r})
            for (double y : {y0 - r, y1 + r}) {
                double mx, my;
                m.apply(x, y, mx, my);
                out.add(mx, my);
            }
        return {out.x0, out.y0, out.x1, out.y1};
    }
};

// A number object's value; `ok` set to false when it is not one.
double numberOf(QPDFObjectHandle h, bool& ok);
bool finiteBox(const PdfBox& b);
bool finiteMatrix(const Affine& m);

// What the text operators need of a font: the advance of each code and a box
// that holds every glyph (glyph space, thousandths of the font size).
struct FontMetrics {
    bool known = false;
    bool twoByte = false; // Identity-H: two bytes a code, widths as a range
    Extent box;
    int firstChar = 0;
    std::vector<double> widths;
    double missingWidth = 0;
    double minWidth = 0, maxWidth = 0; // for two-byte fonts
    double width(int code) const {
        const int i = code - firstChar;
        return i >= 0 && i < int(widths.size()) ? widths[size_t(i)] : missingWidth;
    }
};

FontMetrics readFont(QPDFObjectHandle font);

enum class XObjectKind { Image, Form, Unknown };
struct XObjectInfo {
    XObjectKind kind = XObjectKind::Unknown;
    Extent box;       // a form's /BBox
    Affine matrix;    // a form's /Matrix
};

XObjectInfo readXObject(QPDFObjectHandle x);

} // namespace vl::sheet_detail
