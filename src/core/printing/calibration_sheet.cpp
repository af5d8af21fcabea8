/*
 * Builds and reads back a one-page scale check sheet. calibrationLayout places four rulers (inches
 * across the top and down the left, centimetres along the bottom and down the right) and two
 * squares inside the printable area. writeCalibrationSheet draws that layout as PDF content
 * through the small Content writer and saves it with qpdf. readCalibrationMeasurements turns the
 * lengths measured off the printed rulers into a horizontal and a vertical scale factor, comparing
 * each with an expected length such as the layout's rulerLength.
 */
#include "core/printing/calibration_sheet.h"

#include "core/common/app_exception.h"
#include "core/common/number_format.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <charconv>
#include <cmath>
#include <string>

namespace vl {
namespace {

// Points per inch, the unit of PDF user space.
constexpr double kPt = 72.0;
constexpr double kInsetInches = 0.25; // the drawing keeps this far inside the printable area
constexpr double kCm = 1.0 / 2.54;    // one centimetre in inches

// Content stream text, numbers written the same under every locale.
class Content {
public:
    // Coordinates are kept in inches measured down from the top and flipped with the page height,
    // since PDF user space grows upward from the bottom-left corner. On an 11 in page, y 1 becomes
    // (11 - 1) * 72 = 720.
    explicit Content(double pageHeightInches) : _h(pageHeightInches) {}

    // Coordinates in inches from the page's top-left corner.
    void line(double x1, double y1, double x2, double y2) {
        num(x1 * kPt);
        num((_h - y1) * kPt);
        op("m");
        num(x2 * kPt);
        num((_h - y2) * kPt);
        op("l S");
    }
    void rect(double x, double y, double w, double h) {
        num(x * kPt);
        // re takes the lower-left corner, which once flipped is the rectangle's bottom edge, y +
        // h.
        num((_h - y - h) * kPt);
        num(w * kPt);
        num(h * kPt);
        op("re S");
    }
    void lineWidth(double points) {
        num(points);
        op("w");
    }
    // Text whose left end of the baseline is at (x, y); `size` in points.
    void text(double x, double y, double size, const QString& s) {
        // F1 names the Helvetica font that writeCalibrationSheet puts in the page resources. Each
        // call opens its own BT/ET, so no text position carries over between calls.
        _out += "BT /F1 ";
        num(size);
        op("Tf");
        num(x * kPt);
        num((_h - y) * kPt);
        op("Td");
        _out += '(';
        for (QChar c : s) {
            const ushort u = c.unicode();
            const char ch = u < 256 ? char(u) : '?'; // the standard font's encoding covers Latin-1
            // Parentheses and backslashes are escaped so the literal string closes where intended.
            if (ch == '(' || ch == ')' || ch == '\\') _out += '\\';
            _out += ch;
        }
        _out += ") Tj ET\n";
    }
    // Width of `s` in inches in the standard font, for centring numbers
    // (digits are 0.556 em wide in it).
    static double digitsWidth(const QString& s, double size) { return s.size() * 0.556 * size / kPt; }
    const std::string& bytes() const { return _out; }

private:
    // Rounds to four decimals and writes in fixed notation with to_chars, which ignores the locale
    // and never uses an exponent. For example, 0.123456 is written 0.1235. A value too long for
    // the 32-character buffer throws.
    void num(double v) {
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::round(v * 10000.0) / 10000.0,
                                       std::chars_format::fixed);
        if (ec != std::errc()) throw AppException(QStringLiteral("Cannot write a number"));
        _out.append(buf, end);
        _out += ' ';
    }
    void op(const char* o) {
        _out += o;
        _out += '\n';
    }
    double _h;
    std::string _out;
};

// Bands along the edges of the drawing that hold a ruler with its ticks and
// numbers; the header and the squares sit between them.
constexpr double kTopBand = 0.5;    // the horizontal inch ruler
constexpr double kSideBand = 0.6;   // a vertical ruler, ticks and numbers to its right
constexpr double kBottomBand = 0.5; // the horizontal centimetre ruler
// The header's widest line and the squares need this much room between the rulers.
constexpr double kMiddleWidth = 4.6, kMiddleHeight = 4.2;

// One tick length per mark: whole units (and the last mark) long, then
// shorter for each halving.
double sixteenthTick(int sixteenth, int last) {
    // For example, mark 40 (2.5 in) is not a whole inch but divides by 8, so its tick is 0.22 in
    // long. The last mark gets the long tick even in mid-unit, so the end to measure to stands
    // out.
    if (sixteenth % 16 == 0 || sixteenth == last) return kMajorTickLength;
    if (sixteenth % 8 == 0) return 0.22;
    if (sixteenth % 4 == 0) return 0.17;
    if (sixteenth % 2 == 0) return 0.13;
    return 0.09;
}

double mmTick(int mm, int last) {
    // Whole centimetres and the last mark get the long tick, half centimetres 0.20 in, and other
    // millimetres 0.10 in.
    if (mm % 10 == 0 || mm == last) return kMajorTickLength;
    if (mm % 5 == 0) return 0.20;
    return 0.10;
}

// The longest length in `step` units that fits in `room`.
double fitting(double room, double step) {
    // The 1e-9 keeps a quotient that falls a rounding error short of a whole step from losing that
    // step. Room 7.3 with step 0.5 gives 7.0; room 0 or less gives 0.
    return room > 0 ? std::floor(room / step + 1e-9) * step : 0.0;
}

PaperMargins marginsOrDefault(const CalibrationSheet& sheet) {
    // Without known margins, kUnknownMarginInches is assumed on all four sides, both for the
    // layout and for the fit check.
    if (sheet.margins) return *sheet.margins;
    return {kUnknownMarginInches, kUnknownMarginInches, kUnknownMarginInches, kUnknownMarginInches};
}

} // namespace

CalibrationLayout calibrationLayout(const CalibrationSheet& sheet) {
    const PaperMargins m = marginsOrDefault(sheet);
    CalibrationLayout l;
    // For 8.5 by 11 in paper with 0.25 in margins, this gives x0 = y0 = 0.5, x1 = 8.0 and y1 =
    // 10.5.
    l.origin = QPointF(m.left + kInsetInches, m.top + kInsetInches);
    const double x0 = l.origin.x(), y0 = l.origin.y();
    const double x1 = sheet.paperWidth - m.right - kInsetInches, y1 = sheet.paperHeight - m.bottom - kInsetInches;
    // The inch rulers take the whole width and the whole height below the top
    // band; the centimetre rulers what the inch rulers' bands leave.
    l.inchRulerAcross = QPointF(x0, y0);
    // Inch rulers are cut to half inches: with the paper above, 7.5 in across, and 9.5 in down
    // from y 1.0.
    l.inchAcross = fitting(x1 - x0, 0.5);
    l.inchRulerDown = QPointF(x0, y0 + kTopBand);
    l.inchDown = fitting(y1 - l.inchRulerDown.y(), 0.5);
    l.cmRulerAcross = QPointF(x0 + kSideBand, y1 - kBottomBand);
    // Between the two vertical rulers' bands, so no ruler's numbers touch another's ticks.
    l.cmAcross = fitting((x1 - kSideBand - l.cmRulerAcross.x()) * 2.54, 1.0);
    l.cmRulerDown = QPointF(x1 - kSideBand + 0.1, y0 + kTopBand);
    // Down the right, starting at x 7.5, (10.5 - 0.5 - 1.0) * 2.54 = 22.86 gives 22 cm.
    l.cmDown = fitting((y1 - kBottomBand - l.cmRulerDown.y()) * 2.54, 1.0);
    // The middle block starts 0.1 in past the left band and 0.2 in below the top band. The header
    // fills its first 1.9 in and the squares sit below it, the 5 cm square 1.6 in right of the
    // inch square; with the paper above, the squares start at (1.2, 3.1).
    const double mx = x0 + kSideBand + 0.1, my = y0 + kTopBand + 0.2;
    l.inchSquare = QRectF(mx, my + 1.9, 1.0, 1.0);
    l.cmSquare = QRectF(mx + 1.6, my + 1.9, 5 * kCm, 5 * kCm);
    // extent is the inset drawing area, which writeCalibrationSheet checks against the printable
    // area.
    l.extent = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    return l;
}

double CalibrationLayout::rulerLength(LengthUnit unit, bool across) const {
    // Lengths are in the ruler's own unit: centimetres for the centimetre rulers, inches
    // otherwise.
    if (unit == LengthUnit::Centimetres) return across ? cmAcross : cmDown;
    return across ? inchAcross : inchDown;
}

void writeCalibrationSheet(const CalibrationSheet& sheet, const QString& outPath) {
    const CalibrationLayout l = calibrationLayout(sheet);
    const PaperMargins m = marginsOrDefault(sheet);
    const QRectF printable(m.left, m.top, sheet.paperWidth - m.left - m.right,
                           sheet.paperHeight - m.top - m.bottom);
    // This is the room between the side bands and between the top and bottom bands, less the
    // layout's gaps. For the paper above it is 6.1 by 8.7 in, against the 4.6 by 4.2 in needed.
    const double middleWidth = l.extent.width() - 2 * kSideBand - 0.2;
    const double middleHeight = l.extent.height() - kTopBand - kBottomBand - 0.3;
    // Writing the tests as !(x > 0) and !(x >= y) makes a NaN size or room fail them too.
    if (!(sheet.paperWidth > 0) || !(sheet.paperHeight > 0) || !printable.contains(l.extent) ||
        !(middleWidth >= kMiddleWidth) || !(middleHeight >= kMiddleHeight))
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The scale check sheet does not fit inside the printable area of %1."), {sheet.paperName}});

    Content c(sheet.paperHeight);
    // my recovers the top of the header block, which the layout put 1.9 in above the squares; the
    // header lines are offset from it in inches.
    const double mx = l.inchSquare.x(), my = l.inchSquare.y() - 1.9;
    // Uses up to four significant digits, so 7.5 prints as 7.5 and 16 as 16, as the rulers show
    // them.
    auto lengthText = [](double v) { return QString::number(v, 'g', 4); };
    c.text(mx, my + 0.15, 11, QStringLiteral("Scale check - print at actual size (100 %, no fit to page)"));
    c.text(mx, my + 0.40, 9, QStringLiteral("Printer: ") + sheet.printerName);
    c.text(mx, my + 0.58, 9,
           QStringLiteral("Paper: %1 (%2 x %3 in)")
               .arg(sheet.paperName, QString::number(sheet.paperWidth, 'f', 2),
                    QString::number(sheet.paperHeight, 'f', 2)));
    c.text(mx, my + 0.76, 9, QStringLiteral("Date: ") + sheet.date.toString(Qt::ISODate));
    c.text(mx, my + 1.02, 8, QStringLiteral("Measure each ruler from its 0 mark to its last mark"));
    c.text(mx, my + 1.17, 8, QStringLiteral("and enter the lengths in Vellmora Lumaret."));
    c.text(mx, my + 1.38, 8,
           QStringLiteral("Inches: top %1 in, left %2 in, marks every 1/16 in.")
               .arg(lengthText(l.inchAcross), lengthText(l.inchDown)));
    c.text(mx, my + 1.53, 8,
           QStringLiteral("Centimetres: bottom %1 cm, right %2 cm, marks every millimetre.")
               .arg(lengthText(l.cmAcross), lengthText(l.cmDown)));

    c.lineWidth(0.5);
    // Horizontal rulers: baseline, ticks hanging down, numbers under the long ticks.
    const auto across = [&](QPointF o, int marks, double step, auto tick, int every) {
        // The baseline runs the full length, and each of the marks + 1 ticks hangs down from it by
        // tick(i, marks).
        c.line(o.x(), o.y(), o.x() + marks * step, o.y());
        for (int i = 0; i <= marks; ++i) c.line(o.x() + i * step, o.y(), o.x() + i * step, o.y() + tick(i, marks));
        // Only every `every`-th mark is numbered, as i / every, centred on its tick with
        // digitsWidth: "10" at 7 pt is 2 * 0.556 * 7 / 72, about 0.108 in wide.
        for (int i = 0; i <= marks; i += every) {
            const QString n = QString::number(i / every);
            c.text(o.x() + i * step - Content::digitsWidth(n, 7) / 2, o.y() + kMajorTickLength + 0.13, 7, n);
        }
    };
    // 7.5 in gives 120 sixteenth marks numbered 0 to 7; the last, mark 120, has a long tick but no
    // number.
    across(l.inchRulerAcross, int(std::lround(l.inchAcross * 16)), 1.0 / 16, sixteenthTick, 16);
    // 16 cm gives 160 millimetre marks, 0.1 * kCm in apart, numbered 0 to 16.
    across(l.cmRulerAcross, int(std::lround(l.cmAcross * 10)), 0.1 * kCm, mmTick, 10);
    // Vertical rulers: baseline, ticks to the right, numbers beside the long ticks.
    const auto down = [&](QPointF o, int marks, double step, auto tick, int every) {
        c.line(o.x(), o.y(), o.x(), o.y() + marks * step);
        // Ticks run right from the baseline; each number's baseline sits 0.04 in below its long
        // tick.
        for (int i = 0; i <= marks; ++i) c.line(o.x(), o.y() + i * step, o.x() + tick(i, marks), o.y() + i * step);
        for (int i = 0; i <= marks; i += every)
            c.text(o.x() + kMajorTickLength + 0.04, o.y() + i * step + 0.04, 7, QString::number(i / every));
    };
    down(l.inchRulerDown, int(std::lround(l.inchDown * 16)), 1.0 / 16, sixteenthTick, 16);
    down(l.cmRulerDown, int(std::lround(l.cmDown * 10)), 0.1 * kCm, mmTick, 10);
    // The squares.
    c.lineWidth(0.75);
    c.rect(l.inchSquare.x(), l.inchSquare.y(), l.inchSquare.width(), l.inchSquare.height());
    // Each caption sits 0.2 in below its square's bottom edge.
    c.text(l.inchSquare.x(), l.inchSquare.bottom() + 0.2, 8, QStringLiteral("1 in square"));
    c.rect(l.cmSquare.x(), l.cmSquare.y(), l.cmSquare.width(), l.cmSquare.height());
    c.text(l.cmSquare.x(), l.cmSquare.bottom() + 0.2, 8, QStringLiteral("5 cm square"));

    try {
        QPDF pdf;
        pdf.emptyPDF();
        // The Helvetica font with WinAnsiEncoding that Content's F1 refers to; as one of the
        // standard fonts it needs no embedded font data.
        QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        // The MediaBox is in points, from the paper size in inches; Content flips y with the same
        // height.
        page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                         QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                         QPDFObjectHandle::newReal(sheet.paperWidth * kPt, 4),
                                         QPDFObjectHandle::newReal(sheet.paperHeight * kPt, 4)}));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, c.bytes()));
        // false appends the page after any existing ones; the document was just made empty, so it
        // becomes the only page.
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
        QPDFWriter writer(pdf);
        // The file is written to memory first and then through QSaveFile, which replaces outPath
        // only when commit succeeds, so a failed write leaves any earlier file in place.
        writer.setOutputMemory();
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        QSaveFile file(outPath);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(buffer->getBuffer()), qint64(buffer->getSize())) !=
                qint64(buffer->getSize()) ||
            !file.commit())
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Cannot write %1: %2"), {outPath, file.errorString()}});
    } catch (const AppException&) {
        // Messages already meant for the user pass through unchanged; any other std::exception,
        // such as one from qpdf, is wrapped with its text.
        throw;
    } catch (const std::exception& e) {
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "PDF error: %1"), {QString::fromUtf8(e.what())}});
    }
}

namespace {

// factor is set only when the reading is accepted; otherwise message says what to enter.
struct OneReading {
    std::optional<double> factor;
    QString message;
};

// The checks run in order and the first failure gives the message. The text is parsed by
// parseLengthText and brought to `unit` by toUnit before it is compared with expected, which is in
// that unit.
OneReading readOne(const QString& text, const QString& ruler, LengthUnit unit, double expected) {
    const QString rulerName = QStringLiteral("%1 %2").arg(QString::number(expected), unitSymbol(unit));
    const QString ask = QCoreApplication::translate("vl::CalibrationSheet", "Enter what the %1 ruler measures from its 0 mark to its %2 mark, in %3.")
                            .arg(ruler, QString::number(expected), unitName(unit).toLower());
    if (text.trimmed().isEmpty()) return {std::nullopt, ask};
    if (namesOtherUnit(text, unit))
        return {std::nullopt, QCoreApplication::translate("vl::CalibrationSheet", "Units are set to %1: measure the %2 ruler (%3) in %1.")
                                  .arg(unitName(unit).toLower(), ruler, rulerName)};
    const auto inches = parseLengthText(text, unit);
    if (!inches) return {std::nullopt, QCoreApplication::translate("vl::CalibrationSheet", "\u201c%1\u201d is not a length. %2").arg(text.trimmed(), ask)};
    const double measured = toUnit(*inches, unit);
    if (!(measured > 0))
        return {std::nullopt, QCoreApplication::translate("vl::CalibrationSheet", "The %1 ruler cannot measure %2. %3").arg(ruler, text.trimmed(), ask)};
    const double ratio = measured / expected;
    // The ruler read in the other unit is off by the inch's 2.54.
    const LengthUnit other = unit == LengthUnit::Inches ? LengthUnit::Centimetres : LengthUnit::Inches;
    // This wrong-unit test must come before the 0.5 to 2 range test, because both suspicious
    // ratios (2.54 and about 0.394) lie outside that range and would otherwise get the vaguer
    // message. For example, entering 19 for the 7.5 in ruler gives a ratio of 2.533, within 6 % of
    // 2.54.
    for (double suspicious : {kCentimetresPerInch, 1.0 / kCentimetresPerInch}) {
        if (std::abs(ratio / suspicious - 1.0) <= 0.06)
            return {std::nullopt,
                    QCoreApplication::translate("vl::CalibrationSheet", "%1 %2 looks like a measurement in %3. Units are set to "
                                                                     "%4: measure the %5 ruler (%6) in %4.")
                        .arg(displayFixed(measured, 2), unitSymbol(unit), unitName(other).toLower(),
                             unitName(unit).toLower(), ruler, rulerName)};
    }
    if (ratio < 0.5 || ratio > 2.0)
        return {std::nullopt, QCoreApplication::translate("vl::CalibrationSheet", "The %1 ruler is %2 long; %3 %4 cannot be its length. %5")
                                  .arg(ruler, rulerName, displayFixed(measured, 2), unitSymbol(unit), ask)};
    // A ratio inside the range but past kMaxScaleCorrection (plus a little slack for rounding) is
    // blamed on printer scaling, not corrected.
    if (std::abs(ratio - 1.0) > kMaxScaleCorrection + 1e-9)
        return {std::nullopt, QCoreApplication::translate("vl::Message", "A difference this large usually means the printer is set "
                                                                         "to fit the page. Check its scaling setting and print "
                                                                         "the sheet again.")};
    // The factor undoes the error: measuring 7.4 on the 7.5 in ruler gives a ratio of 0.9867 and a
    // factor of 1.0135, provided that passes the bound above.
    return {1.0 / ratio, {}};
}

} // namespace

CalibrationReading readCalibrationMeasurements(const QString& acrossText, const QString& downText, LengthUnit unit,
                                               double acrossLength, double downLength) {
    // The horizontal reading is checked first and its message is returned alone, so the vertical
    // one is checked only once the horizontal one is accepted.
    const OneReading across = readOne(acrossText, QCoreApplication::translate("vl::CalibrationSheet", "horizontal"), unit, acrossLength);
    if (!across.factor) return {std::nullopt, across.message};
    const OneReading down = readOne(downText, QCoreApplication::translate("vl::CalibrationSheet", "vertical"), unit, downLength);
    if (!down.factor) return {std::nullopt, down.message};
    return {PrinterScale{*across.factor, *down.factor}, {}};
}

} // namespace vl
