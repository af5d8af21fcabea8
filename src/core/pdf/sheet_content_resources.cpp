/*
 * Reads the parts of a page's resources that the content reader needs to bound text and XObjects:
 * a font's code widths and glyph box, and whether an XObject is an image or a form with a readable
 * /BBox and /Matrix. Each reader fails softly. A missing, mistyped or non-finite entry leaves the
 * result in its default, unknown state instead of throwing, so the caller keeps such objects on
 * every sheet. numberOf threads one `ok` flag through several reads, so a whole array can be
 * checked once at the end.
 */
#include "core/pdf/sheet_content_resources.h"

#include <cmath>

namespace vl::sheet_detail {

namespace {

// A rectangle array [a b c d] as a normalised extent.
bool rectangleOf(QPDFObjectHandle h, Extent& out) {
    if (!h.isArray() || h.getArrayNItems() != 4) return false;
    bool ok = true;
    const double a = numberOf(h.getArrayItem(0), ok), b = numberOf(h.getArrayItem(1), ok),
                 c = numberOf(h.getArrayItem(2), ok), d = numberOf(h.getArrayItem(3), ok);
    if (!ok) return false;
    // Starting from the empty extent lets add() take the minimum and maximum of both corners. For
    // example, [10 20 0 5] becomes x0 0, y0 5, x1 10, y1 20, whichever corner comes first.
    out = Extent();
    out.add(a, b);
    out.add(c, d);
    // Coordinates that overflowed to infinity are refused here, so callers never get a non-finite
    // box.
    return std::isfinite(out.x0) && std::isfinite(out.x1) && std::isfinite(out.y0) && std::isfinite(out.y1);
}

bool matrixOf(QPDFObjectHandle h, Affine& out) {
    // A form without /Matrix gets the default-constructed Affine.
    if (h.isNull()) {
        out = Affine{};
        return true;
    }
    if (!h.isArray() || h.getArrayNItems() != 6) return false;
    bool ok = true;
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = numberOf(h.getArrayItem(i), ok);
    out = {v[0], v[1], v[2], v[3], v[4], v[5]};
    // `out` is filled even when reading fails; only the return value says whether it may be used.
    return ok && finiteMatrix(out);
}

} // namespace

// Only integer and real objects count. Anything else clears `ok` and gives 0, and `ok` is never
// set back to true, so several reads can share one flag that is checked afterwards.
double numberOf(QPDFObjectHandle h, bool& ok) {
    if (h.isInteger()) return double(h.getIntValue());
    if (h.isReal()) return h.getNumericValue();
    ok = false;
    return 0;
}

bool finiteBox(const PdfBox& b) {
    return std::isfinite(b.llx) && std::isfinite(b.lly) && std::isfinite(b.urx) && std::isfinite(b.ury);
}

bool finiteMatrix(const Affine& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
}

FontMetrics readFont(QPDFObjectHandle font) {
    FontMetrics m;
    if (!font.isDictionary()) return m;
    QPDFObjectHandle subtype = font.getKey("/Subtype");
    QPDFObjectHandle descriptor;
    if (subtype.isNameAndEquals("/Type0")) {
        // Only the identity encoding is read: two bytes a code, horizontal.
        if (!font.getKey("/Encoding").isNameAndEquals("/Identity-H")) return m;
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        QPDFObjectHandle cid = descendants.isArray() && descendants.getArrayNItems() == 1
                                   ? descendants.getArrayItem(0)
                                   : QPDFObjectHandle::newNull();
        if (!cid.isDictionary()) return m;
        bool ok = true;
        // /DW is 1000 when absent. It seeds both ends of the width range, since codes not listed
        // in /W take it.
        double dw = 1000;
        if (cid.hasKey("/DW")) dw = numberOf(cid.getKey("/DW"), ok);
        m.minWidth = m.maxWidth = dw;
        QPDFObjectHandle w = cid.getKey("/W");
        auto width = [&](QPDFObjectHandle v) {
            const double x = numberOf(v, ok);
            m.minWidth = std::min(m.minWidth, x);
            m.maxWidth = std::max(m.maxWidth, x);
        };
        if (w.isArray()) {
            // c [w1 w2 ...] and cfirst clast w: every width counts for the range.
            std::vector<QPDFObjectHandle> items = w.getArrayAsVector();
            // Each entry is either c followed by an array (two items) or cfirst clast w (three
            // items); a trailing piece that fits neither leaves the font unknown. For example, [1
            // [500 600] 10 20 250] with /DW 1000 gives widths 500, 600 and 250, so minWidth is 250
            // and maxWidth is 1000.
            for (size_t i = 0; i < items.size();) {
                if (i + 1 < items.size() && items[i + 1].isArray()) {
                    for (QPDFObjectHandle v : items[i + 1].aitems()) width(v);
                    i += 2;
                } else if (i + 2 < items.size()) {
                    width(items[i + 2]);
                    i += 3;
                } else {
                    return m;
                }
            }
        } else if (!w.isNull()) {
            // A /W that is present but not an array is not guessed at.
            return m;
        }
        if (!ok) return m;
        // twoByte is set only after every width has read as a number.
        m.twoByte = true;
        descriptor = cid.getKey("/FontDescriptor");
    } else if (subtype.isNameAndEquals("/Type1") || subtype.isNameAndEquals("/TrueType") ||
               subtype.isNameAndEquals("/MMType1")) {
        QPDFObjectHandle widths = font.getKey("/Widths");
        QPDFObjectHandle first = font.getKey("/FirstChar");
        if (!widths.isArray() || !first.isInteger()) return m;
        bool ok = true;
        // As width() shows, codes below /FirstChar or past the end of /Widths fall back to
        // missingWidth, which is 0 unless /MissingWidth gives it.
        m.firstChar = int(first.getIntValue());
        for (QPDFObjectHandle v : widths.aitems()) m.widths.push_back(numberOf(v, ok));
        descriptor = font.getKey("/FontDescriptor");
        if (!ok) return m;
        if (descriptor.isDictionary() && descriptor.hasKey("/MissingWidth")) {
            m.missingWidth = numberOf(descriptor.getKey("/MissingWidth"), ok);
            if (!ok) return m;
        }
    } else {
        // Type 3 glyphs draw what their procedures say; other kinds are not read.
        return m;
    }
    // Both readable kinds still need a descriptor with a /FontBBox; without one, known stays
    // false.
    if (!descriptor.isDictionary() || !rectangleOf(descriptor.getKey("/FontBBox"), m.box)) return m;
    // A box of nothing says nothing about the glyphs.
    if (!(m.box.x1 > m.box.x0) || !(m.box.y1 > m.box.y0)) return m;
    // The origin and the advance belong to the glyph's room as well.
    m.box.add(0, 0);
    // For example, a /FontBBox of [50 100 600 700] grows to 0 0 600 700 once the origin is added.
    // known is set only after every check above has passed.
    m.known = true;
    return m;
}

XObjectInfo readXObject(QPDFObjectHandle x) {
    XObjectInfo info;
    if (!x.isStream()) return info;
    QPDFObjectHandle dict = x.getDict();
    QPDFObjectHandle subtype = dict.getKey("/Subtype");
    // Any stream with /Subtype /Image counts as an image without further checks. A form counts
    // only when both /BBox and /Matrix read; everything else, non-streams included, stays Unknown.
    if (subtype.isNameAndEquals("/Image")) info.kind = XObjectKind::Image;
    else if (subtype.isNameAndEquals("/Form") && rectangleOf(dict.getKey("/BBox"), info.box) &&
             matrixOf(dict.getKey("/Matrix"), info.matrix))
        info.kind = XObjectKind::Form;
    return info;
}

} // namespace vl::sheet_detail
