// vellmora-pattern: the application's print composition from the command line,
// for scripting and for checking output without a screen. A thin front: every
// sheet comes from the same print plan code as the print screens.
//
//   vellmora-pattern tiles FILE --page N --paper NAME|WxH --out OUT.pdf [...]
//   vellmora-pattern area FILE --page N --width IN --height IN [--landscape] --paper NAME --out OUT.pdf
//   vellmora-pattern pages FILE --from A --to B --out OUT.pdf [--paper NAME]
//   vellmora-pattern page FILE --page N --out OUT.pdf
//   vellmora-pattern info FILE
//   vellmora-pattern calibration --paper NAME --out OUT.pdf [--printer NAME] [--margins L,T,R,B]
//   vellmora-pattern layers FILE
//   vellmora-pattern project FILE --page N --screen WxH --corners ... --surface W,H --out FRAME.png (project_command.cpp)
//
// tiles, area, pages and page take --scale SX,SY: a printer's measured
// correction along the paper as fed (as the print screens apply it), about the
// printable corner, and --layers NAME,NAME: only those layers are printed (the
// others' content is taken out).
//
// Exit codes: 0 done, 2 bad arguments, 1 unreadable input or unwritable output.
// Either every requested file is written or none is, and nothing is left behind.

#include "cli/command_args.h"
#include "cli/project_command.h"
#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/preferences.h"
#include "core/pdf/pdf_compose.h"
#include "core/pdf/pdf_layers.h"
#include "core/pdf/print_layers.h"
#include "core/pdf/print_plan.h"
#include "core/printing/calibration_sheet.h"
#include "core/printing/page_range_rules.h"
#include "core/printing/printer_settings.h"
#include "core/printing/paper_sizes.h"
#include "core/printing/print_area_selection.h"
#include "core/printing/tile_layout.h"
#include "core/printing/tiled_job.h"
#include "core/pdf/decode_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>

using namespace vl;
using namespace vl::cli;

namespace {

const char* const kUsage =
    "usage: vellmora-pattern tiles FILE --page N --paper NAME|WxH [--orientation auto|portrait|landscape]\n"
    "                        [--overlap IN] [--margins L,T,R,B] [--region X,Y,W,H] [--all-sheets]\n"
    "                        --out OUT.pdf [--layout OUT.json] [--scale SX,SY]\n"
    "       vellmora-pattern area FILE --page N --width IN --height IN [--landscape] --paper NAME --out OUT.pdf\n"
    "                        [--scale SX,SY]\n"
    "       vellmora-pattern pages FILE --from A --to B --out OUT.pdf [--scale SX,SY [--paper NAME]]\n"
    "       vellmora-pattern page FILE --page N --out OUT.pdf [--scale SX,SY]\n"
    "       vellmora-pattern info FILE\n"
    "       vellmora-pattern calibration --paper NAME --out OUT.pdf [--printer NAME] [--margins L,T,R,B]\n"
    "       vellmora-pattern layers FILE\n"
    "tiles, area, pages and page also take --layers NAME,NAME: print only those layers (\"\" for none)\n"
    "lengths in inches; paper NAME one of A4 Letter Legal Tabloid SuperB, or WxH in inches;\n"
    "--scale: a printer's correction across and down the paper as fed (1.008,0.996), each 0.95 to 1.05;\n"
    "pages with --scale are put on the paper (--paper, Letter when not given) as the print system puts them\n";

// The --scale limits, in the same numbers the message gives.
constexpr double kMinScaleFactor = 1.0 - kMaxScaleCorrection;
constexpr double kMaxScaleFactor = 1.0 + kMaxScaleCorrection;

double number(const Args& args, const QString& name) {
    const std::optional<double> v = parseDecimalText(args.value(name));
    if (!v || !std::isfinite(*v)) throw UsageError{name + QStringLiteral(" must be a number")};
    return *v;
}

int whole(const Args& args, const QString& name) {
    const std::optional<int> v = parseWholeNumberText(args.value(name));
    if (!v) throw UsageError{name + QStringLiteral(" must be a whole number")};
    return *v;
}

std::vector<double> numberList(const Args& args, const QString& name, int count) {
    const QStringList parts = args.value(name).split(u',');
    if (parts.size() != count)
        throw UsageError{name + QStringLiteral(" takes %1 numbers separated by commas").arg(count)};
    std::vector<double> out;
    for (const QString& p : parts) {
        const std::optional<double> v = parseDecimalText(p);
        if (!v || !std::isfinite(*v)) throw UsageError{name + QStringLiteral(" must be numbers")};
        out.push_back(*v);
    }
    return out;
}

// --scale SX,SY: the factors across and down the paper as fed, each between
// 0.95 and 1.05; none when the option is absent.
PrinterScale scaleOption(const Args& args) {
    if (!args.has(QStringLiteral("--scale"))) return {};
    const std::vector<double> f = numberList(args, QStringLiteral("--scale"), 2);
    for (double v : f)
        if (!(v >= kMinScaleFactor - 1e-12 && v <= kMaxScaleFactor + 1e-12))
            throw UsageError{QStringLiteral("--scale factors must be between %1 and %2")
                                 .arg(kMinScaleFactor)
                                 .arg(kMaxScaleFactor)};
    return {f[0], f[1]};
}

// A paper of the table, or WxH in inches (portrait as given).
PaperSize paper(const Args& args, bool allowCustom) {
    const QString text = args.value(QStringLiteral("--paper"));
    if (const std::optional<PaperSize> p = findPaperSize(text)) return *p;
    const QStringList wh = text.split(u'x');
    if (allowCustom && wh.size() == 2) {
        const std::optional<double> w = parseDecimalText(wh[0]), h = parseDecimalText(wh[1]);
        if (w && h && std::isfinite(*w) && std::isfinite(*h) && *w > 0 && *h > 0) return {text, *w, *h};
    }
    throw UsageError{QStringLiteral("unknown paper ") + text};
}

std::shared_ptr<PlanDocument> openInput(const QString& file) {
    try {
        std::shared_ptr<PlanDocument> doc = PlanDocument::open(file);
        if (doc->pageCount() == 0) throw AppException(file + QStringLiteral(" has no pages"));
        return doc;
    } catch (const std::exception& e) {
        throw InputError{failureText(e)};
    }
}

int pageIndex(const Args& args, const PlanDocument& doc) {
    const int page = whole(args, QStringLiteral("--page"));
    if (page < 1 || page > doc.pageCount())
        throw UsageError{QStringLiteral("--page must be between 1 and %1").arg(doc.pageCount())};
    return page - 1;
}

QString outPath(const Args& args, const QString& name = QStringLiteral("--out")) {
    const QString out = args.value(name);
    if (out.isEmpty()) throw UsageError{name + QStringLiteral(" needs a file name")};
    return out;
}

// Moves finished files into place so that either every requested file is new
// or none is, and nothing of ours is left behind. Each file is first copied to
// a unique temporary name in its target's folder (a rename never crosses
// file systems); a target that exists is kept under another unique name until
// every rename succeeded, and put back if one failed.
class Publisher {
public:
    ~Publisher() {
        for (const QString& f : _leftovers)
            QFile::remove(f);
    }

    void add(const QString& target, const QString& ready) { _files.push_back({target, ready, {}, {}}); }

    void commit() {
        for (Entry& e : _files) {
            const QFileInfo info(e.target);
            if (info.isDir()) throw InputError{QStringLiteral("Cannot write %1: it is a folder").arg(e.target)};
            e.temporary = copyBeside(e.ready, e.target);
        }
        size_t done = 0;
        QString failure;
        for (; done < _files.size(); ++done) {
            Entry& e = _files[done];
            if (QFileInfo::exists(e.target) || QFileInfo(e.target).isSymLink()) {
                e.backup = reserveBeside(e.target);
                if (!renameOver(e.target, e.backup)) {
                    failure = e.target;
                    break;
                }
            }
            if (!renameOver(e.temporary, e.target)) {
                failure = e.target;
                if (!e.backup.isEmpty()) renameOver(e.backup, e.target);
                e.backup.clear();
                break;
            }
            e.temporary.clear();
        }
        if (!failure.isEmpty()) {
            // Undo the ones already in place: the old files come back, new ones go.
            for (size_t i = 0; i < done; ++i) {
                Entry& e = _files[i];
                if (!e.backup.isEmpty()) {
                    renameOver(e.backup, e.target);
                    e.backup.clear();
                } else {
                    QFile::remove(e.target);
                }
            }
            throw InputError{QStringLiteral("Cannot write ") + failure};
        }
        for (Entry& e : _files)
            if (!e.backup.isEmpty()) QFile::remove(e.backup);
    }

private:
    struct Entry {
        QString target, ready, temporary, backup;
    };

    static bool renameOver(const QString& from, const QString& to) {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }

    QString reserveBeside(const QString& target) {
        const QFileInfo info(target);
        QTemporaryFile file(info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() +
                                                        QStringLiteral(".XXXXXX.vl-old")));
        file.setAutoRemove(false);
        if (!file.open()) throw InputError{QStringLiteral("Cannot write %1: %2").arg(target, file.errorString())};
        _leftovers.push_back(file.fileName());
        return file.fileName();
    }

    QString copyBeside(const QString& ready, const QString& target) {
        const QFileInfo info(target);
        QFile in(ready);
        if (!in.open(QIODevice::ReadOnly)) throw InputError{QStringLiteral("Cannot write ") + target};
        QTemporaryFile out(info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() +
                                                       QStringLiteral(".XXXXXX.vl-new")));
        out.setAutoRemove(false);
        if (!out.open()) throw InputError{QStringLiteral("Cannot write %1: %2").arg(target, out.errorString())};
        _leftovers.push_back(out.fileName());
        // A temporary file is private to its owner; the result is an ordinary file.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
        QByteArray chunk;
        while (!(chunk = in.read(1 << 20)).isEmpty())
            if (out.write(chunk) != chunk.size()) throw InputError{QStringLiteral("Cannot write ") + target};
        if (in.error() != QFile::NoError || !out.flush())
            throw InputError{QStringLiteral("Cannot write ") + target};
        return out.fileName();
    }

    std::vector<Entry> _files;
    std::vector<QString> _leftovers; // removed at the end when still there
};

void compose(PrintPlan& plan, const QString& path) {
    try {
        composePrintPlan(plan, path);
    } catch (const std::exception& e) {
        throw InputError{failureText(e)};
    }
}

// The options every composing command reads the same way, read in the same
// order (so the same mistake gets the same message whatever the command),
// with the private folder the output is composed in.
struct Composing {
    Args args;
    QString out;
    PrinterScale scale;
    PrintLayers layers;
    std::shared_ptr<PlanDocument> doc;
    QTemporaryDir work;

    Composing(const QStringList& list, CommandOptions accepted) {
        accepted.values << QStringLiteral("--out") << QStringLiteral("--scale") << QStringLiteral("--layers");
        args = parseArgs(list, accepted);
        out = outPath(args);
        scale = scaleOption(args);
    }
    // After the command's own options are checked: the layers and the document.
    void open() {
        if (!work.isValid()) throw InputError{QStringLiteral("Cannot create a temporary folder")};
        layers = layersOption(args);
        doc = openInput(args.file);
    }
    ScaleCorrection correction() const { return {scale.across, scale.down}; }
    // Puts the finished file `made` in place as --out; the command's exit code.
    int publish(const QString& made) {
        Publisher publisher;
        publisher.add(out, made);
        publisher.commit();
        return 0;
    }
};

int runTiles(const QStringList& list) {
    Composing job(list, {{"--page", "--paper", "--orientation", "--overlap", "--margins", "--region", "--layout"},
                         {"--all-sheets"}});
    const Args& args = job.args;
    const PaperSize p = paper(args, true);
    TileOptions options;
    options.paperWidth = p.width * 72.0;
    options.paperHeight = p.height * 72.0;
    if (args.has("--orientation")) {
        const QString o = args.value("--orientation");
        if (o == u"auto") options.orientation = TileOrientation::Auto;
        else if (o == u"portrait") options.orientation = TileOrientation::Portrait;
        else if (o == u"landscape") options.orientation = TileOrientation::Landscape;
        else throw UsageError{QStringLiteral("--orientation must be auto, portrait or landscape")};
    }
    if (args.has("--overlap")) options.overlap = number(args, "--overlap") * 72.0;
    if (args.has("--margins")) {
        const std::vector<double> m = numberList(args, "--margins", 4);
        options.margins = {m[0] * 72.0, m[1] * 72.0, m[2] * 72.0, m[3] * 72.0};
    }
    if (args.has("--region")) {
        const std::vector<double> r = numberList(args, "--region", 4);
        options.region = PlanRect{r[0] * 72.0, r[1] * 72.0, r[2] * 72.0, r[3] * 72.0};
    }
    const QString json = args.has("--layout") ? outPath(args, "--layout") : QString();
    job.open();
    const int index = pageIndex(args, *job.doc);
    const PageGeometry g = pageGeometry(job.doc->page(index));
    // The grid first (refused before anything is drawn when it is too large),
    // then the ink of each sheet on the same grid.
    TileLayout layout;
    try {
        layout = layTiledJob(g.widthPoints(), g.heightPoints(), options, QImage()).layout;
    } catch (const std::exception& e) {
        throw UsageError{failureText(e).remove(QStringLiteral("Exception: "))};
    }
    if (layout.fitsOneSheet()) std::fprintf(stderr, "The region fits on one sheet: printed as one.\n");
    if (!args.flag("--all-sheets") && !layout.fitsOneSheet()) {
        // Sheets whose region holds no ink stay off, as on the screen.
        QImage image;
        try {
            checkPageDecodedSize(job.doc->page(index));
            image = renderPageImageWithLayers(args.file, index, kTileInkLongSide, job.layers);
        } catch (const std::exception& e) {
            throw InputError{failureText(e)};
        }
        layout = layTiledJob(g.widthPoints(), g.heightPoints(), options, image).layout;
        if (layout.enabledCount() == 0)
            throw InputError{QStringLiteral("Every sheet is empty; --all-sheets writes them anyway")};
    }
    PrintPlan plan;
    try {
        plan = tiledJobPlan(job.doc, index, layout, job.layers, job.correction());
    } catch (const std::exception& e) {
        throw InputError{failureText(e)};
    }
    Publisher publisher;
    const QString made = job.work.filePath("out.pdf");
    compose(plan, made);
    publisher.add(job.out, made);
    if (!json.isEmpty()) {
        QFile f(job.work.filePath("layout.json"));
        if (!f.open(QIODevice::WriteOnly) || f.write(tileLayoutJson(layout, true)) < 0)
            throw InputError{QStringLiteral("Cannot write ") + json};
        f.close();
        publisher.add(json, f.fileName());
    }
    publisher.commit();
    std::fprintf(stdout, "%d sheets written to %s\n", layout.enabledCount(), qPrintable(job.out));
    return 0;
}

int runArea(const QStringList& list) {
    Composing job(list, {{"--page", "--width", "--height", "--paper"}, {"--landscape"}});
    const Args& args = job.args;
    const PaperSize p = paper(args, false);
    const double width = number(args, "--width"), height = number(args, "--height");
    const bool landscape = args.flag("--landscape");
    job.open();
    const int index = pageIndex(args, *job.doc);
    const PageGeometry g = pageGeometry(job.doc->page(index));
    // The screen's own limits for the area.
    PrintAreaSelection selection;
    selection.choosePaper(p.name);
    selection.chooseOrientation(landscape);
    selection.setPageInfo(PageInfo{g.widthPoints() / 72.0, g.heightPoints() / 72.0});
    const double minW = selection.minAllowedWidth(), maxW = selection.maxWidth();
    const double minH = selection.minAllowedHeight(), maxH = selection.maxHeight();
    if (width < minW - 1e-9 || width > maxW + 1e-9)
        throw UsageError{QStringLiteral("--width must be between %1 and %2").arg(minW).arg(maxW)};
    if (height < minH - 1e-9 || height > maxH + 1e-9)
        throw UsageError{QStringLiteral("--height must be between %1 and %2").arg(minH).arg(maxH)};
    // The screen's three steps: the viewer's page copy, the area, the sheet.
    return job.publish(asInputFailure([&] {
        const QString pageFile = job.work.filePath("page.pdf");
        writeSinglePagePdf(args.file, index, pageFile, job.layers);
        const QString cropped = createCroppedPdf(pageFile, landscape, width, height, job.work.path());
        SheetAdjustment adjustment;
        adjustment.correctionX = job.scale.across;
        adjustment.correctionY = job.scale.down;
        return placeOnPaper(cropped, selection.paperWidth * 72.0, selection.paperHeight * 72.0, landscape,
                            job.work.path(), adjustment);
    }));
}

int runPages(const QStringList& list) {
    Composing job(list, {{"--from", "--to", "--paper"}, {}});
    const Args& args = job.args;
    const int from = whole(args, "--from"), to = whole(args, "--to");
    // The paper matters only to a correction, which is along the paper as fed.
    const PaperSize sheet =
        args.has("--paper") ? paper(args, true) : *findPaperSize(QStringLiteral("Letter"));
    job.open();
    if (const std::optional<QString> error = pageRangeError(from, to, job.doc->pageCount()))
        throw UsageError{*error};
    return job.publish(asInputFailure([&] {
        const QString made = generateSelectedPagesPdf(args.file, from, to, job.work.path(),
                                                      QString::fromLatin1(kBlankPageAsset), job.layers);
        if (job.scale.isNone()) return made;
        PrintPlan plan = correctedPagesPlan(PlanDocument::open(made), job.scale.across, job.scale.down,
                                            sheet.width * 72.0, sheet.height * 72.0, 0, 0);
        const QString corrected = job.work.filePath(QStringLiteral("corrected.pdf"));
        composePrintPlan(plan, corrected);
        return corrected;
    }));
}

// One page as it is (boxes, rotation, unit, vector content, chosen layers; any
// size): the viewer's "Save page as PDF..." file, for a copy shop. A
// correction scales it about its top-left corner, the page being its own paper.
int runPage(const QStringList& list) {
    Composing job(list, {{"--page"}, {}});
    job.open();
    const int index = pageIndex(job.args, *job.doc);
    const QString made = job.work.filePath(QStringLiteral("page.pdf"));
    asInputFailure([&] {
        if (job.scale.isNone()) return writeSinglePagePdf(job.args.file, index, made, job.layers);
        PrintPlan plan;
        const int source = plan.addSource(job.doc, index);
        const PageGeometry& g = plan.sources[0].geometry;
        plan.addSheet(g.widthPoints(), g.heightPoints()).asIs = source;
        plan.correction = job.correction();
        job.layers.applyTo(plan, job.doc);
        composePrintPlan(plan, made);
    });
    return job.publish(made);
}

int runCalibration(const QStringList& list) {
    const Args args = parseArgs(list, {{"--paper", "--out", "--printer", "--margins"}, {}, CommandOptions::File::None});
    const QString out = outPath(args);
    const PaperSize p = paper(args, false);
    CalibrationSheet sheet;
    sheet.printerName = args.has("--printer") ? args.value("--printer") : QStringLiteral("(any)");
    sheet.paperName = p.name;
    sheet.paperWidth = p.width;
    sheet.paperHeight = p.height;
    sheet.date = QDate::currentDate();
    if (args.has("--margins")) {
        const std::vector<double> m = numberList(args, "--margins", 4);
        for (double v : m)
            if (v < 0) throw UsageError{QStringLiteral("--margins must not be negative")};
        sheet.margins = PaperMargins{m[0], m[1], m[2], m[3]};
    }
    QTemporaryDir work;
    if (!work.isValid()) throw InputError{QStringLiteral("Cannot create a temporary folder")};
    const QString made = work.filePath(QStringLiteral("calibration.pdf"));
    try {
        writeCalibrationSheet(sheet, made);
    } catch (const std::exception& e) {
        // Margins that leave no room are a wrong argument, not a broken file.
        const QString message = failureText(e).remove(QStringLiteral("Exception: "));
        if (message.contains(QStringLiteral("does not fit"))) throw UsageError{message};
        throw InputError{message};
    }
    Publisher publisher;
    publisher.add(out, made);
    publisher.commit();
    return 0;
}

int runInfo(const QStringList& list) {
    const Args args = parseArgs(list, {});
    std::shared_ptr<PlanDocument> doc = openInput(args.file);
    QByteArray text;
    for (int i = 0; i < doc->pageCount(); ++i) {
        try {
            const PageGeometry g = pageGeometry(doc->page(i));
            text += QStringLiteral("page %1: %2 x %3 in\n")
                        .arg(i + 1)
                        .arg(QString::number(g.widthPoints() / 72.0, 'f', 3))
                        .arg(QString::number(g.heightPoints() / 72.0, 'f', 3))
                        .toUtf8();
        } catch (const std::exception& e) {
            throw InputError{failureText(e)};
        }
    }
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

int runLayers(const QStringList& list) {
    const Args args = parseArgs(list, {});
    openInput(args.file);
    const DocumentLayers layers = layersOf(args.file);
    const QByteArray text = layerListText(layers, layers.defaultChoice()).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    if (!text.isEmpty() && !text.endsWith('\n')) std::fputc('\n', stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Rendering (empty-sheet detection) needs a GUI application, never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own notes (runtime folder, fonts) are not this tool's messages:
    // stderr carries only what went wrong with the command.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QGuiApplication app(argc, argv);
    // The composition's diagnostic lines are for the application's console, not for scripts.
    setConsoleSink([](const QString&) {});
    const QStringList list = app.arguments().mid(1);
    const QString command = list.value(0);
    return runCommand([&list, &command] {
        if (command == u"tiles") return runTiles(list);
        if (command == u"area") return runArea(list);
        if (command == u"pages") return runPages(list);
        if (command == u"page") return runPage(list);
        if (command == u"info") return runInfo(list);
        if (command == u"calibration") return runCalibration(list);
        if (command == u"layers") return runLayers(list);
        if (command == u"project") return runProjectCommand(list);
        if (command == u"--help" || command == u"-h") {
            std::fputs(kUsage, stdout);
            std::fputs(kProjectUsage, stdout);
            return 0;
        }
        throw UsageError{command.isEmpty() ? QStringLiteral("a command is required")
                                           : QStringLiteral("unknown command ") + command};
    }, kUsage);
}
