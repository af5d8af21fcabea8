/*
 * Reads what a viewer shows of a page (its visible box, its quarter-turn rotation and its user
 * unit) and turns that into sizes in points and a map into top-left, y-down display space.
 * pageGeometry fills a PageGeometry using readBox and normalisedRotation. widthPoints,
 * heightPoints and toDisplay derive everything from those three fields. Affine composes, inverts
 * and applies such maps, and cmOperands writes one through pdfNumber so content streams get
 * locale-free numbers.
 */
#include "core/pdf/page_geometry.h"

#include "core/common/app_exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vl {

// Row-vector composition, so this map acts first: translate(1,0).then({2,0,0,2,0,0}) sends x=0 to
// e = 1·2 = 2.
Affine Affine::then(const Affine& n) const {
    return {a * n.a + b * n.c, a * n.b + b * n.d,       c * n.a + d * n.c,
            c * n.b + d * n.d, e * n.a + f * n.c + n.e, e * n.b + f * n.d + n.f};
}

// The translation part is minus (e,f) pushed through the inverted linear part; only an exact zero
// determinant throws.
Affine Affine::inverted() const {
    const double det = a * d - b * c;
    if (det == 0) throw AppException(QStringLiteral("Page transformation cannot be inverted"));
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(e * ia + f * ic), -(e * ib + f * id)};
}

void Affine::apply(double x, double y, double& outX, double& outY) const {
    outX = a * x + c * y + e;
    outY = b * x + d * y + f;
}

std::string Affine::cmOperands() const {
    return pdfNumber(a) + ' ' + pdfNumber(b) + ' ' + pdfNumber(c) + ' ' + pdfNumber(d) + ' ' + pdfNumber(e) +
           ' ' + pdfNumber(f);
}

std::string pdfNumber(double value) {
    // Six decimals keep placement well below a thousandth of a point; values that
    // are rounding noise around zero (cos 90°) come out as 0.
    if (!std::isfinite(value)) return "0";
    char buf[64];
    // std::to_chars ignores the locale, so a German or French setting still writes a decimal
    // point.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    std::string s(buf, end);
    // Trimming only after a point keeps integer zeros: "100.000000" becomes "100", "0.500000"
    // becomes "0.5".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A tiny negative such as -1e-9 formats as "-0.000000" and trims to "-0", which is written as
    // 0.
    if (s == "-0") s = "0";
    return s;
}

double PageGeometry::widthPoints() const {
    const double w = visible.width() * userUnit, h = visible.height() * userUnit;
    // A quarter turn swaps the sides, so a 612×792 box with rotate 90 is 792 points wide.
    return (rotate == 90 || rotate == 270) ? h : w;
}

double PageGeometry::heightPoints() const {
    const double w = visible.width() * userUnit, h = visible.height() * userUnit;
    return (rotate == 90 || rotate == 270) ? w : h;
}

// Each case sends the corner that appears top-left to (0,0). In the default case with u=1 and box
// (0,0,612,792), the point (0,792) maps to x=0 and y = -792+792 = 0. With 90, (llx,lly) maps to
// (0,0).
Affine PageGeometry::toDisplay() const {
    const double u = userUnit;
    const PdfBox& v = visible;
    switch (rotate) {
    case 90:
        return {0, u, u, 0, -u * v.lly, -u * v.llx};
    case 180:
        return {-u, 0, 0, u, u * v.urx, -u * v.lly};
    case 270:
        return {0, -u, -u, 0, u * v.ury, u * v.urx};
    default:
        return {u, 0, 0, -u, -u * v.llx, u * v.ury};
    }
}

namespace {

bool readBox(QPDFObjectHandle array, PdfBox& box) {
    if (!array.isArray() || array.getArrayNItems() != 4) return false;
    double n[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (!item.isNumber()) return false;
        n[i] = item.getNumericValue();
        if (!std::isfinite(n[i])) return false;
    }
    // Boxes may be written with any two opposite corners.
    box = {std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
    // A box with zero width or height fails, so a MediaBox of [0 0 0 792] makes pageGeometry
    // throw.
    return box.width() > 0 && box.height() > 0;
}

} // namespace

int normalisedRotation(QPDFObjectHandle rotate) {
    if (!rotate.isNumber()) return 0;
    const double r = rotate.getNumericValue();
    // The 1e9 bound keeps the truncated value well inside long long.
    if (!std::isfinite(r) || std::fabs(r) > 1e9) return 0;
    // The preview's renderer takes the whole quarter turns the value holds,
    // rounding toward zero: 100 is 90, 181 is 180, -100 is 270, 45 is 0.
    long long quarters = (static_cast<long long>(std::trunc(r)) / 90) % 4;
    // C++ % keeps the dividend's sign: -100 gives -1 quarter, then -1 % 4 is -1, and adding 4
    // gives 3, which is 270.
    if (quarters < 0) quarters += 4;
    return static_cast<int>(quarters * 90);
}

bool hasIrregularRotation(QPDFObjectHandle rotate) {
    if (!rotate.isNumber()) return false;
    // Only an integer can be regular, and only as a multiple of 90; any real, even 90.0, is
    // rewritten as an integer.
    if (rotate.isInteger()) return rotate.getIntValue() % 90 != 0;
    return true;
}

PageGeometry pageGeometry(QPDFPageObjectHelper page) {
    PageGeometry g;
    PdfBox media;
    if (!readBox(page.getAttribute("/MediaBox", false), media))
        throw AppException(QStringLiteral("The page has no valid MediaBox"));
    g.visible = media;
    PdfBox crop;
    if (readBox(page.getAttribute("/CropBox", false), crop)) {
        const PdfBox clipped{std::max(crop.llx, media.llx), std::max(crop.lly, media.lly),
                             std::min(crop.urx, media.urx), std::min(crop.ury, media.ury)};
        // A CropBox wholly outside the MediaBox is ignored, as viewers do.
        if (clipped.width() > 0 && clipped.height() > 0) g.visible = clipped;
    }
    g.rotate = normalisedRotation(page.getAttribute("/Rotate", false));
    // /UserUnit is read from the page object itself, while the boxes and /Rotate go through
    // getAttribute.
    QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
    if (unit.isNumber()) {
        const double u = unit.getNumericValue();
        if (std::isfinite(u) && u > 0) g.userUnit = u;
    }
    return g;
}

} // namespace vl
