/*
 * Reads the project command's options into a projector calibration, a page placement and a look,
 * then renders the chosen page through a ProjectionSource and writes the composed frame as a PNG.
 * With --check-grid, only the calibration is read and its check pattern is written. Units, --out
 * and the calibration are checked before the two forms split, so those mistakes get the same
 * message in both. The page, FILE and layers are checked only for the frame form, before the
 * source is opened.
 */
#include "cli/project_command.h"
#include "cli/command_args.h"

#include "core/common/app_exception.h"
#include "core/common/length_units.h"
#include "core/pdf/pdf_layers.h"
#include "core/pdf/print_layers.h"
#include "core/printing/print_area_selection.h"
#include "core/projection/projection_frame.h"
#include "core/projection/projection_source.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <optional>

using namespace vl;
using namespace vl::cli;

// Each line is indented to follow a leading "usage:" line, which runProjectCommand adds in front.
const char* const kProjectUsage =
    "       vellmora-pattern project FILE --page N --screen WxH --corners X1,Y1,X2,Y2,X3,Y3,X4,Y4 --surface W,H\n"
    "                        [--units in|cm] [--offset X,Y] [--rotate DEG] [--mirror] [--invert]\n"
    "                        [--line-weight PX] [--layers NAME,NAME] --out FRAME.png\n"
    "       vellmora-pattern project --check-grid --screen WxH --corners X1,Y1,...,X4,Y4 --surface W,H\n"
    "                        [--units in|cm] --out FRAME.png\n"
    "project: corners in projector pixels of the table rectangle's top-left, top-right, bottom-right and\n"
    "bottom-left; --surface its real size and --offset the page's top-left from its top-left, in --units\n"
    "(inches unless cm); --rotate clockwise about the page's top-left; --line-weight 0 to 6 pixels\n";

namespace {

// Parsing stops at the first part that is not a finite number. Comparing both out and parts with
// count therefore catches too few parts, too many parts, and a bad one. For example,
// "1,2,x,4,5,6,7,8" for --corners leaves out at 2, giving "--corners needs 8 numbers".
QList<double> numbers(const Args& o, const QString& name, int count, QChar separator = u',') {
    const QStringList parts = o.value(name).split(separator);
    QList<double> out;
    for (const QString& p : parts) {
        const std::optional<double> v = parseDecimalText(p.trimmed());
        if (!v || !std::isfinite(*v)) break;
        out << *v;
    }
    if (out.size() != count || parts.size() != count)
        throw UsageError{name + QStringLiteral(" needs %1 numbers").arg(count)};
    return out;
}

ProjectorCalibration calibrationOf(const Args& o, LengthUnit unit) {
    ProjectorCalibration c;
    // With 'x' as the separator, "1920x1080" gives [1920, 1080].
    const QList<double> screen = numbers(o, QStringLiteral("--screen"), 2, u'x');
    // Each side must be a whole number from 1 to 16384, so "1920.5x1080" and "0x600" are refused.
    if (screen[0] != std::floor(screen[0]) || screen[1] != std::floor(screen[1]) || screen[0] < 1 || screen[1] < 1 ||
        screen[0] > 16384 || screen[1] > 16384)
        throw UsageError{QStringLiteral("--screen must be whole pixels, WxH, at most 16384 each")};
    c.screen = QSize(int(screen[0]), int(screen[1]));
    const QList<double> k = numbers(o, QStringLiteral("--corners"), 8);
    // Pairs are taken in order: k[0],k[1] is the first corner, and so on to k[6],k[7] for the
    // fourth.
    for (int i = 0; i < 4; ++i) c.corners[size_t(i)] = QPointF(k[2 * i], k[2 * i + 1]);
    const QList<double> s = numbers(o, QStringLiteral("--surface"), 2);
    if (!(s[0] > 0) || !(s[1] > 0)) throw UsageError{QStringLiteral("--surface must be positive")};
    // The surface is held in inches whatever --units says. With cm, a surface of 254 becomes 100
    // inches.
    c.surface = QSizeF(toInches(s[0], unit), toInches(s[1], unit));
    // The shape is checked first, so only a well-formed quadrilateral reaches the projection test.
    if (!isConvexQuad(c.corners))
        throw UsageError{QStringLiteral("--corners must form a quadrilateral with no three corners on a line, in order")};
    if (!c.tableToProjector()) throw UsageError{QStringLiteral("--corners and --surface do not define a projection")};
    return c;
}

void writePng(const QImage& image, const QString& out) {
    // QSaveFile replaces out only on commit; cancelWriting after a failed save leaves any existing
    // file as it was.
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly)) throw InputError{QStringLiteral("cannot write ") + out + ": " + file.errorString()};
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        throw InputError{QStringLiteral("cannot write ") + out};
    }
    if (!file.commit()) throw InputError{QStringLiteral("cannot write ") + out + ": " + file.errorString()};
}

int run(const QStringList& list) {
    const Args o = parseArgs(list, {{"--page", "--screen", "--corners", "--surface", "--units", "--offset", "--rotate",
                                     "--line-weight", "--layers", "--out"},
                                    {"--mirror", "--invert", "--check-grid"},
                                    CommandOptions::File::Optional});
    // Without --units, lengths are read as inches.
    const QString unitText = o.has("--units") ? o.value("--units") : QStringLiteral("in");
    if (unitText != u"in" && unitText != u"cm") throw UsageError{QStringLiteral("--units must be in or cm")};
    const LengthUnit unit = unitText == u"cm" ? LengthUnit::Centimetres : LengthUnit::Inches;
    const QString out = o.value("--out");
    // The calibration is read before the branch, so both forms need --screen, --corners and
    // --surface.
    const ProjectorCalibration calibration = calibrationOf(o, unit);

    if (o.flag("--check-grid")) {
        // --units is not refused here because the check pattern is composed with the unit.
        for (const char* n : {"--page", "--offset", "--rotate", "--line-weight", "--layers"})
            if (o.has(QString::fromLatin1(n))) throw UsageError{QStringLiteral("--check-grid takes no ") + n};
        if (!o.file.isEmpty()) throw UsageError{QStringLiteral("--check-grid takes no FILE")};
        writePng(composeCheckPattern(calibration, unit), out);
        return 0;
    }

    // parseArgs accepts FILE as Optional, so the frame form enforces it here.
    if (o.file.isEmpty()) throw UsageError{QStringLiteral("FILE is required")};
    const std::optional<int> page = parseWholeNumberText(o.value("--page"));
    // --page counts from 1; open receives *page - 1.
    if (!page || *page < 1) throw UsageError{QStringLiteral("--page must be a whole number from 1")};
    ProjectionPlacement placement;
    if (o.has("--offset")) {
        const QList<double> off = numbers(o, QStringLiteral("--offset"), 2);
        placement.offset = QPointF(toInches(off[0], unit), toInches(off[1], unit));
    }
    // Rotation is taken in degrees as given; only the offset is converted with the unit.
    if (o.has("--rotate")) placement.rotation = numbers(o, QStringLiteral("--rotate"), 1)[0];
    placement.mirror = o.flag("--mirror");
    ProjectionLook look;
    look.invert = o.flag("--invert");
    if (o.has("--line-weight")) {
        const std::optional<int> w = parseWholeNumberText(o.value("--line-weight"));
        if (!w || *w < 0 || *w > kMaxProjectionLineWeight)
            throw UsageError{QStringLiteral("--line-weight must be a whole number from 0 to %1").arg(kMaxProjectionLineWeight)};
        look.lineWeight = *w;
    }
    // Checked before layersOption reads the file, so a missing file gives "cannot read FILE".
    if (!QFileInfo(o.file).isFile()) throw InputError{QStringLiteral("cannot read ") + o.file};
    const PrintLayers layers = layersOption(o);

    std::shared_ptr<const ProjectionSource> source;
    try {
        source = ProjectionSource::open(o.file, *page - 1, layers);
    } catch (const AppException& e) {
        // A page number past the end is an argument fault, not an unreadable file.
        if (e.message().startsWith(QStringLiteral("The document has no page"))) throw UsageError{QStringLiteral("--page: ") + e.message()};
        throw InputError{e.message()};
    }
    const ProjectionRaster raster = source->renderFor(calibration, placement);
    // A null raster is a failure only when part of the page falls on the table. A page placed
    // wholly off the table still writes its frame.
    if (raster.isNull() && !visiblePageRegion(calibration, placement, source->pageInches()).isEmpty())
        throw InputError{QStringLiteral("the page cannot be rendered")};
    writePng(composeProjectionFrame(raster, calibration, placement, look), out);
    return 0;
}

} // namespace

int runProjectCommand(const QStringList& list) {
    // Built once, on the first call, and kept for the life of the program.
    static const QByteArray usage = QByteArrayLiteral("usage:\n") + kProjectUsage;
    // The lambda holds list by reference, which is sound because runCommand calls it before
    // returning.
    return runCommand([&list] { return run(list); }, usage.constData());
}
