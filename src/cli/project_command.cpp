#include "cli/project_command.h"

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
#include <map>
#include <optional>

using namespace vl;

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

struct Bad {
    QString message;
    int code;
};

Bad usage(const QString& message) { return {message, 2}; }

struct Options {
    QString file;
    std::map<QString, QString> values;
    std::map<QString, bool> flags;
    bool has(const QString& n) const { return values.count(n) > 0; }
    QString value(const QString& n) const {
        auto it = values.find(n);
        if (it == values.end()) throw usage(n + QStringLiteral(" is required"));
        return it->second;
    }
    bool flag(const QString& n) const { return flags.count(n) > 0; }
};

Options parse(const QStringList& list) {
    static const QStringList valueOptions = {"--page",   "--screen", "--corners",     "--surface", "--units",
                                             "--offset", "--rotate", "--line-weight", "--layers",  "--out"};
    static const QStringList flagOptions = {"--mirror", "--invert", "--check-grid"};
    Options o;
    for (qsizetype i = 1; i < list.size(); ++i) {
        const QString& a = list[i];
        if (valueOptions.contains(a)) {
            if (i + 1 >= list.size()) throw usage(a + QStringLiteral(" needs a value"));
            if (o.values.count(a)) throw usage(a + QStringLiteral(" is given twice"));
            o.values[a] = list[++i];
        } else if (flagOptions.contains(a)) {
            o.flags[a] = true;
        } else if (a.startsWith(u'-') && a.size() > 1) {
            throw usage(QStringLiteral("unknown option ") + a);
        } else if (o.file.isEmpty()) {
            o.file = a;
        } else {
            throw usage(QStringLiteral("unexpected argument ") + a);
        }
    }
    return o;
}

QList<double> numbers(const Options& o, const QString& name, int count, QChar separator = u',') {
    const QStringList parts = o.value(name).split(separator);
    QList<double> out;
    for (const QString& p : parts) {
        const std::optional<double> v = parseDecimalText(p.trimmed());
        if (!v || !std::isfinite(*v)) break;
        out << *v;
    }
    if (out.size() != count || parts.size() != count)
        throw usage(name + QStringLiteral(" needs %1 numbers").arg(count));
    return out;
}

ProjectorCalibration calibrationOf(const Options& o, LengthUnit unit) {
    ProjectorCalibration c;
    const QList<double> screen = numbers(o, QStringLiteral("--screen"), 2, u'x');
    if (screen[0] != std::floor(screen[0]) || screen[1] != std::floor(screen[1]) || screen[0] < 1 || screen[1] < 1 ||
        screen[0] > 16384 || screen[1] > 16384)
        throw usage(QStringLiteral("--screen must be whole pixels, WxH, at most 16384 each"));
    c.screen = QSize(int(screen[0]), int(screen[1]));
    const QList<double> k = numbers(o, QStringLiteral("--corners"), 8);
    for (int i = 0; i < 4; ++i) c.corners[size_t(i)] = QPointF(k[2 * i], k[2 * i + 1]);
    const QList<double> s = numbers(o, QStringLiteral("--surface"), 2);
    if (!(s[0] > 0) || !(s[1] > 0)) throw usage(QStringLiteral("--surface must be positive"));
    c.surface = QSizeF(toInches(s[0], unit), toInches(s[1], unit));
    if (!isConvexQuad(c.corners))
        throw usage(QStringLiteral("--corners must form a quadrilateral with no three corners on a line, in order"));
    if (!c.tableToProjector()) throw usage(QStringLiteral("--corners and --surface do not define a projection"));
    return c;
}

void writePng(const QImage& image, const QString& out) {
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly)) throw Bad{QStringLiteral("cannot write ") + out + ": " + file.errorString(), 1};
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        throw Bad{QStringLiteral("cannot write ") + out, 1};
    }
    if (!file.commit()) throw Bad{QStringLiteral("cannot write ") + out + ": " + file.errorString(), 1};
}

PrintLayers layersOf(const Options& o) {
    if (!o.has("--layers")) return {};
    DocumentLayers layers;
    try {
        layers = readLayersFromFile(o.file);
    } catch (const std::exception& e) {
        throw Bad{failureText(e).remove(QStringLiteral("Exception: ")), 1};
    }
    if (layers.state == DocumentLayers::State::Unreadable) throw Bad{QString::fromUtf8(kLayersUnreadableText), 1};
    if (!layers.hasLayers()) throw usage(QStringLiteral("--layers: the document has no layers"));
    QStringList names = o.value("--layers").split(u',');
    for (QString& n : names) n = n.trimmed();
    names.removeAll(QString());
    QStringList unknown;
    const LayerChoice choice = layers.choiceFromNames(names, &unknown);
    if (!unknown.isEmpty()) throw usage(QStringLiteral("--layers: no layer named ") + unknown.join(u", "));
    return PrintLayers{layers, choice};
}

int run(const QStringList& list) {
    const Options o = parse(list);
    const QString unitText = o.has("--units") ? o.value("--units") : QStringLiteral("in");
    if (unitText != u"in" && unitText != u"cm") throw usage(QStringLiteral("--units must be in or cm"));
    const LengthUnit unit = unitText == u"cm" ? LengthUnit::Centimetres : LengthUnit::Inches;
    const QString out = o.value("--out");
    const ProjectorCalibration calibration = calibrationOf(o, unit);

    if (o.flag("--check-grid")) {
        for (const char* n : {"--page", "--offset", "--rotate", "--line-weight", "--layers"})
            if (o.has(QString::fromLatin1(n))) throw usage(QStringLiteral("--check-grid takes no ") + n);
        if (!o.file.isEmpty()) throw usage(QStringLiteral("--check-grid takes no FILE"));
        writePng(composeCheckPattern(calibration, unit), out);
        return 0;
    }

    if (o.file.isEmpty()) throw usage(QStringLiteral("FILE is required"));
    const std::optional<int> page = parseWholeNumberText(o.value("--page"));
    if (!page || *page < 1) throw usage(QStringLiteral("--page must be a whole number from 1"));
    ProjectionPlacement placement;
    if (o.has("--offset")) {
        const QList<double> off = numbers(o, QStringLiteral("--offset"), 2);
        placement.offset = QPointF(toInches(off[0], unit), toInches(off[1], unit));
    }
    if (o.has("--rotate")) placement.rotation = numbers(o, QStringLiteral("--rotate"), 1)[0];
    placement.mirror = o.flag("--mirror");
    ProjectionLook look;
    look.invert = o.flag("--invert");
    if (o.has("--line-weight")) {
        const std::optional<int> w = parseWholeNumberText(o.value("--line-weight"));
        if (!w || *w < 0 || *w > kMaxProjectionLineWeight)
            throw usage(QStringLiteral("--line-weight must be a whole number from 0 to %1").arg(kMaxProjectionLineWeight));
        look.lineWeight = *w;
    }
    if (!QFileInfo(o.file).isFile()) throw Bad{QStringLiteral("cannot read ") + o.file, 1};
    const PrintLayers layers = layersOf(o);

    std::shared_ptr<const ProjectionSource> source;
    try {
        source = ProjectionSource::open(o.file, *page - 1, layers);
    } catch (const AppException& e) {
        // A page number past the end is an argument fault, not an unreadable file.
        if (e.message().startsWith(QStringLiteral("The document has no page"))) throw usage(QStringLiteral("--page: ") + e.message());
        throw Bad{e.message(), 1};
    }
    const ProjectionRaster raster = source->renderFor(calibration, placement);
    if (raster.isNull() && !visiblePageRegion(calibration, placement, source->pageInches()).isEmpty())
        throw Bad{QStringLiteral("the page cannot be rendered"), 1};
    writePng(composeProjectionFrame(raster, calibration, placement, look), out);
    return 0;
}

} // namespace

int runProjectCommand(const QStringList& list) {
    try {
        return run(list);
    } catch (const Bad& e) {
        if (e.code == 2)
            std::fprintf(stderr, "error: %s\nusage:\n%s", qPrintable(e.message), kProjectUsage);
        else
            std::fprintf(stderr, "error: %s\n", qPrintable(e.message));
        return e.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(failureText(e).remove(QStringLiteral("Exception: "))));
        return 1;
    }
}
