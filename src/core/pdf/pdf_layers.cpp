/*
 * Reads a PDF's optional content through qpdf into a DocumentLayers model and applies a choice of
 * shown groups to the document. Groups come from /OCGs, their default and locked states from /D,
 * radio sets from /RBGroups, and the display rows from /Order. The choice helpers keep locked
 * groups at their default and at most one member of each radio set on. LayerVisibility maps each
 * group's object number and generation to on or off, and filterContentStream uses it to cut hidden
 * marked content out of one stream; ContentFilter applies that to a page's contents, the forms
 * reachable from its resources and its annotation appearances. Structural damage is thrown as
 * Damaged and turned into the Unreadable state, while openPdf and writePdf turn file and qpdf
 * errors into AppException.
 */
#include "core/pdf/pdf_layers.h"

#include "core/common/app_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <stdexcept>

namespace vl {
namespace {

using Key = QPair<int, int>;

// Identity of an object as (object number, generation); it keys the group index, the arrays on the
// current /Order path and the forms already filtered.
Key keyOf(QPDFObjectHandle h) { return {h.getObjectID(), h.getGeneration()}; }

// Thrown inside the reader for a structure it cannot read; turned into Unreadable.
struct Damaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bounds against hostile files: /Order nesting and the number of entries
// walked, /VE expression depth.
constexpr int kMaxOrderDepth = 64;
// Counts items over the whole /Order walk, not per array, so wide flat lists are bounded as well
// as deep ones.
constexpr int kMaxOrderEntries = 100000;
// Compared with ">", so expressions nest through depths 0 to 32 before they are rejected.
constexpr int kMaxExpressionDepth = 32;

// Anything that is not a string, such as a missing /Name, gives an empty name.
QString textOf(QPDFObjectHandle h) {
    // UTF-16BE with its byte order mark, or PDFDocEncoding.
    return h.isString() ? QString::fromStdString(h.getUTF8Value()) : QString();
}

// Flattens the /Order tree into LayerRow entries with depths, and records in _listed every group
// it placed so readInto can append the rest.
class OrderReader {
public:
    OrderReader(DocumentLayers& layers, const QHash<Key, int>& indexOf) : _layers(layers), _indexOf(indexOf) {}

    void read(QPDFObjectHandle order) {
        // A missing /Order adds no rows; readInto then lists every group at depth 0.
        if (order.isNull()) return;
        if (!order.isArray()) throw Damaged("/Order is not an array");
        readArray(order, 0);
    }

private:
    // _path holds only the indirect arrays on the current recursion stack, so one array shared in
    // two sibling places is read twice, but an array inside itself throws.
    void readArray(QPDFObjectHandle array, int depth) {
        if (depth > kMaxOrderDepth) throw Damaged("/Order nested too deeply");
        const bool indirect = array.isIndirect();
        if (indirect) {
            // An array that contains itself (directly or further down) is a loop.
            if (_path.contains(keyOf(array))) throw Damaged("/Order has a loop");
            _path.insert(keyOf(array));
        }
        const int n = array.getArrayNItems();
        int start = 0;
        // Example: ["Print", g1, g2] read at depth 0 gives the label row "Print" at depth 0, then
        // g1 and g2 at depth 1.
        if (n > 0 && array.getArrayItem(0).isString()) {
            // A labelled sub-list: the label, then its members one level deeper.
            _layers.rows.append({depth, -1, textOf(array.getArrayItem(0))});
            ++depth;
            start = 1;
        }
        for (int i = start; i < n; ++i) {
            // The label string is not counted; every other item is, whatever its type.
            if (++_entries > kMaxOrderEntries) throw Damaged("/Order too long");
            QPDFObjectHandle item = array.getArrayItem(i);
            if (item.isArray()) {
                // A labelled sub-list sits beside the entries around it (its label
                // at this depth); an unlabelled one holds the members of the group
                // listed just before it.
                const bool labelled = item.getArrayNItems() > 0 && item.getArrayItem(0).isString();
                // Example at depth d: [g1, [g2]] puts g2 at d+1 under g1, while [g1, ["Sub", g2]]
                // puts the label "Sub" at d and g2 at d+1.
                readArray(item, labelled ? depth : depth + 1);
            } else if (item.isDictionary()) {
                const int index = _indexOf.value(keyOf(item), -1);
                // Groups not in /OCGs and groups listed twice are skipped.
                if (index >= 0 && !_listed.contains(index)) {
                    _listed.insert(index);
                    _layers.rows.append({depth, index, QString()});
                }
            } else if (!item.isNull()) {
                throw Damaged("/Order holds something that is not a group");
            }
        }
        // Removed on the way out so that later siblings may reuse the same array; after a throw
        // the set is dropped along with the reader.
        if (indirect) _path.remove(keyOf(array));
    }

public:
    // Public so readInto can find the groups that /Order never mentioned.
    QSet<int> _listed;

private:
    DocumentLayers& _layers;
    const QHash<Key, int>& _indexOf;
    QSet<Key> _path;
    int _entries = 0;
};

// Maps an array of group references to group indices in first-seen order, skipping nulls, groups
// not in /OCGs and repeats; a missing array gives an empty list. `what` only names the key in the
// error text.
QList<int> groupIndices(QPDFObjectHandle array, const QHash<Key, int>& indexOf, const char* what) {
    QList<int> out;
    if (array.isNull()) return out;
    if (!array.isArray()) throw Damaged(std::string(what) + " is not an array");
    for (QPDFObjectHandle item : array.aitems()) {
        if (item.isNull()) continue;
        if (!item.isDictionary()) throw Damaged(std::string(what) + " holds something that is not a group");
        const int index = indexOf.value(keyOf(item), -1);
        if (index >= 0 && !out.contains(index)) out.append(index);
    }
    return out;
}

void readInto(QPDF& pdf, DocumentLayers& layers) {
    QPDFObjectHandle properties = pdf.getRoot().getKey("/OCProperties");
    if (properties.isNull()) return;
    // Marked unreadable before any check, so the state reaches Readable only when every step below
    // has succeeded.
    layers.state = DocumentLayers::State::Unreadable;
    if (!properties.isDictionary()) throw Damaged("/OCProperties is not a dictionary");
    QPDFObjectHandle ocgs = properties.getKey("/OCGs");
    if (!ocgs.isArray()) throw Damaged("/OCGs is not an array");
    QHash<Key, int> indexOf;
    // Each group's index is its position in layers.groups; a group listed twice in /OCGs keeps its
    // first position.
    for (QPDFObjectHandle group : ocgs.aitems()) {
        if (group.isNull()) continue;
        // A group is an indirect dictionary: its identity is its object number.
        if (!group.isDictionary() || !group.isIndirect()) throw Damaged("/OCGs holds something that is not a group");
        if (indexOf.contains(keyOf(group))) continue;
        indexOf.insert(keyOf(group), int(layers.groups.size()));
        LayerGroup g;
        g.name = textOf(group.getKey("/Name"));
        g.objectId = group.getObjectID();
        g.generation = group.getGeneration();
        layers.groups.append(g);
    }
    // An /OCGs holding only nulls counts as a document without layers rather than a damaged one.
    if (layers.groups.isEmpty()) {
        layers.state = DocumentLayers::State::None;
        return;
    }
    QPDFObjectHandle d = properties.getKey("/D");
    if (!d.isDictionary()) throw Damaged("/D is missing");

    QPDFObjectHandle base = d.getKey("/BaseState");
    bool baseOn = true;
    // Only /OFF turns the base off; /ON and any other name leave every group on.
    if (base.isName()) baseOn = base.getName() != "/OFF";
    else if (!base.isNull()) throw Damaged("/BaseState is not a name");
    for (LayerGroup& g : layers.groups) g.defaultOn = baseOn;
    for (int i : groupIndices(d.getKey("/ON"), indexOf, "/ON")) layers.groups[i].defaultOn = true;
    // Applied after /ON, so a group listed in both starts off.
    for (int i : groupIndices(d.getKey("/OFF"), indexOf, "/OFF")) layers.groups[i].defaultOn = false;
    for (int i : groupIndices(d.getKey("/Locked"), indexOf, "/Locked")) layers.groups[i].locked = true;

    QPDFObjectHandle rb = d.getKey("/RBGroups");
    if (!rb.isNull()) {
        if (!rb.isArray()) throw Damaged("/RBGroups is not an array");
        for (QPDFObjectHandle set : rb.aitems()) {
            QList<int> members = groupIndices(set, indexOf, "/RBGroups");
            // A set with fewer than two known members cannot constrain anything and is dropped.
            if (members.size() > 1) layers.radioGroups.append(members);
        }
    }

    OrderReader order(layers, indexOf);
    order.read(d.getKey("/Order"));
    // Groups the order leaves out follow at depth 0, in /OCGs order.
    for (int i = 0; i < layers.groups.size(); ++i)
        if (!order._listed.contains(i)) layers.rows.append({0, i, QString()});
    layers.state = DocumentLayers::State::Readable;
}

// Group indices in row order with label rows skipped; each group occurs once because OrderReader
// skips repeats and readInto appends only unlisted groups.
QList<int> displayOrder(const DocumentLayers& layers) {
    QList<int> out;
    for (const LayerRow& row : layers.rows)
        if (row.group >= 0) out.append(row.group);
    return out;
}

// Keeps at most one member of each radio group on: the first in display order.
LayerChoice withRadioRule(const DocumentLayers& layers, LayerChoice choice, int keep = -1) {
    const QList<int> order = displayOrder(layers);
    for (const QList<int>& set : layers.radioGroups) {
        // `keep` wins only when it belongs to the set and is on; choice.value returns false for -1
        // or an index out of range. Otherwise the first member that is on in display order is
        // kept.
        int kept = set.contains(keep) && choice.value(keep) ? keep : -1;
        for (int g : order) {
            // Example: set {2, 5}, both on, row order 5 then 2, keep -1: 5 is kept and 2 is turned
            // off, unless 2 is locked, in which case both stay on.
            if (!set.contains(g) || !choice[g]) continue;
            if (kept < 0) kept = g;
            else if (g != kept && !layers.groups[g].locked) choice[g] = false;
        }
    }
    return choice;
}

// Feeds qpdf's output into a QSaveFile; write() cannot report errors back to qpdf, so a short
// write only sets a flag that writePdf checks afterwards.
class SaveFilePipeline : public Pipeline {
public:
    explicit SaveFilePipeline(QSaveFile& file) : Pipeline("save file", nullptr), _file(file) {}
    void write(unsigned char const* data, size_t len) override {
        if (_file.write(reinterpret_cast<const char*>(data), qint64(len)) != qint64(len)) _failed = true;
    }
    // Nothing to flush here: writePdf commits the file itself.
    void finish() override {}
    bool failed() const { return _failed; }

private:
    QSaveFile& _file;
    bool _failed = false;
};

// The QPDF object parses straight out of `bytes`, so the buffer must outlive it; members are
// destroyed in reverse order, so pdf goes before bytes.
struct OpenedPdf {
    std::shared_ptr<QByteArray> bytes;
    std::unique_ptr<QPDF> pdf;
};

OpenedPdf openPdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    OpenedPdf opened;
    opened.bytes = std::make_shared<QByteArray>(file.readAll());
    opened.pdf = std::make_unique<QPDF>();
    // Recoverable damage is still repaired by qpdf, only its warning output is silenced.
    opened.pdf->setSuppressWarnings(true);
    try {
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        // The file name serves only as the description in qpdf's messages.
        opened.pdf->processMemoryFile(name.constData(), opened.bytes->constData(), size_t(opened.bytes->size()));
    } catch (const std::exception& e) {
        throw AppException(
            QStringLiteral("%1 is not a readable PDF document: %2").arg(path, QString::fromUtf8(e.what())));
    }
    return opened;
}

void writePdf(QPDF& pdf, const QString& path, bool preserveStreams) {
    // Creates any missing parent directories; QSaveFile then replaces the target only when commit
    // succeeds.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppException(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    SaveFilePipeline pipeline(file);
    try {
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&pipeline);
        if (preserveStreams) {
            // The view copy only changes the catalog: copy stream bytes as they are.
            writer.setDecodeLevel(qpdf_dl_none);
            writer.setCompressStreams(false);
        }
        writer.write();
    } catch (const std::exception& e) {
        throw AppException(QStringLiteral("PDF error: %1").arg(QString::fromUtf8(e.what())));
    }
    // On a short write commit is not reached, so QSaveFile discards the temporary file and any
    // existing file at `path` stays as it was.
    if (pipeline.failed() || !file.commit())
        throw AppException(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

// ---- content filtering ----

class ContentFilter {
public:
    // One filter per choice: _done persists across filterPage calls, so an indirect form drawn by
    // several pages or forms is rewritten only once.
    explicit ContentFilter(const LayerVisibility& visibility) : _visibility(visibility) {}

    // A page's contents array is read as one stream; the newline after each part stops the last
    // token of one part from running into the first token of the next. If anything changes, all
    // parts are replaced by one new stream, and the old stream objects are left untouched.
    void filterPage(QPDF& pdf, QPDFPageObjectHelper page) {
        QPDFObjectHandle pageObject = page.getObjectHandle();
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        std::string content;
        for (QPDFObjectHandle stream : page.getPageContents()) {
            if (!stream.isStream()) continue;
            content += decoded(stream);
            content += '\n';
        }
        std::string out;
        if (filterContentStream(content, dictKey(resources, "/Properties"), dictKey(resources, "/XObject"),
                                _visibility, out)) {
            // The new stream is stored without a filter; the writer decides whether to compress
            // it.
            pageObject.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, out));
        }
        // Forms and annotations are filtered whether or not the page's own content changed.
        filterResources(resources, 0);
        filterAnnotations(pageObject, resources);
    }

private:
    static QPDFObjectHandle dictKey(QPDFObjectHandle dict, const char* key) {
        return dict.isDictionary() ? dict.getKey(key) : QPDFObjectHandle::newNull();
    }

    static std::string decoded(QPDFObjectHandle stream) {
        try {
            // qpdf_dl_generalized decodes the common filters; specialized or lossy image filters
            // are not involved because only content and form streams pass through here.
            std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
            return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        } catch (const std::exception&) {
            // Undecodable data: left as it is (readers cannot draw it either).
            return {};
        }
    }

    // Filters every form XObject reachable from these resources (once each).
    void filterResources(QPDFObjectHandle resources, int depth) {
        // Stops after 32 levels of nested form resources; forms deeper than that are left as they
        // are.
        if (depth > 32) return;
        QPDFObjectHandle xobjects = dictKey(resources, "/XObject");
        if (!xobjects.isDictionary()) return;
        for (auto& [name, xobject] : xobjects.ditems()) filterForm(xobject, resources, depth);
    }

    // Image XObjects and other non-forms are skipped. Direct forms have no identity to record in
    // _done and are filtered each time they are reached.
    void filterForm(QPDFObjectHandle form, QPDFObjectHandle inheritedResources, int depth) {
        if (!form.isStream()) return;
        QPDFObjectHandle dict = form.getDict();
        if (!dict.getKey("/Subtype").isNameAndEquals("/Form")) return;
        if (form.isIndirect()) {
            if (_done.contains(keyOf(form))) return;
            _done.insert(keyOf(form));
        }
        QPDFObjectHandle resources = dict.getKey("/Resources");
        // A form without its own /Resources looks up names in the resources of whatever draws it.
        if (!resources.isDictionary()) resources = inheritedResources;
        std::string content = decoded(form);
        std::string out;
        if (filterContentStream(content, dictKey(resources, "/Properties"), dictKey(resources, "/XObject"),
                                _visibility, out)) {
            // Null filter and decode parameters store the bytes as given, unencoded, and remove
            // the old /Filter.
            form.replaceStreamData(out, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        }
        filterResources(resources, depth + 1);
    }

    // Removes annotations hidden by their own /OC and filters the normal, rollover and down
    // appearances of the ones kept; /Annots is replaced only when something was removed.
    void filterAnnotations(QPDFObjectHandle page, QPDFObjectHandle resources) {
        QPDFObjectHandle annots = page.getKey("/Annots");
        if (!annots.isArray()) return;
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        bool removed = false;
        for (QPDFObjectHandle annot : annots.aitems()) {
            // A missing /OC is null, which isVisible treats as shown; entries that are not
            // dictionaries are kept untouched.
            if (annot.isDictionary() && !_visibility.isVisible(annot.getKey("/OC"))) {
                removed = true;
                continue;
            }
            kept.appendItem(annot);
            if (!annot.isDictionary()) continue;
            QPDFObjectHandle ap = annot.getKey("/AP");
            if (!ap.isDictionary()) continue;
            // Each appearance entry is either a single stream or a dictionary of streams keyed by
            // appearance state.
            for (const char* key : {"/N", "/R", "/D"}) {
                QPDFObjectHandle entry = ap.getKey(key);
                if (entry.isStream()) filterForm(entry, resources, 0);
                else if (entry.isDictionary())
                    for (auto& [state, form] : entry.ditems()) filterForm(form, resources, 0);
            }
        }
        if (removed) page.replaceKey("/Annots", kept);
    }

    const LayerVisibility& _visibility;
    QSet<Key> _done;
};

// True for PDF regular characters (neither white space nor a delimiter): two of them side by side
// would merge into one token.
bool isRegular(char c) {
    switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '\f': case '\0':
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return false;
    default:
        return true;
    }
}

} // namespace

// ---- DocumentLayers ----

LayerChoice DocumentLayers::defaultChoice() const {
    LayerChoice choice;
    for (const LayerGroup& g : groups) choice.append(g.defaultOn);
    return choice;
}

// A choice of the wrong length, such as one remembered from another document, falls back to the
// defaults. Otherwise locked groups are reset to their default before the radio rule runs.
LayerChoice DocumentLayers::validChoice(const LayerChoice& remembered) const {
    if (remembered.size() != groups.size()) return defaultChoice();
    LayerChoice choice = remembered;
    for (int i = 0; i < groups.size(); ++i)
        if (groups[i].locked) choice[i] = groups[i].defaultOn;
    return withRadioRule(*this, choice);
}

// Locked groups and out-of-range indices return the validated choice unchanged. Example: radio set
// {1, 3} with 3 on, toggled(choice, 1, true) turns 1 on and 3 off; switching a group off touches
// no other group.
LayerChoice DocumentLayers::toggled(const LayerChoice& choice, int group, bool on) const {
    LayerChoice out = validChoice(choice);
    if (group < 0 || group >= groups.size() || groups[group].locked) return out;
    out[group] = on;
    if (on) {
        for (const QList<int>& set : radioGroups)
            if (set.contains(group))
                for (int other : set)
                    if (other != group && !groups[other].locked) out[other] = false;
    }
    return out;
}

// `before` holds the validated choice before everything was switched on, so the radio member that
// was already on can be found.
LayerChoice DocumentLayers::allOn(const LayerChoice& choice) const {
    LayerChoice out = validChoice(choice);
    const LayerChoice before = out;
    for (int i = 0; i < groups.size(); ++i)
        if (!groups[i].locked) out[i] = true;
    // In a radio group the member already on stays the one on.
    for (const QList<int>& set : radioGroups) {
        int keep = -1;
        for (int g : displayOrder(*this))
            if (set.contains(g) && before[g]) {
                keep = g;
                break;
            }
        // When no member was on before, every member stays on here and withRadioRule keeps only
        // the first in display order.
        if (keep < 0) continue;
        for (int g : set)
            if (g != keep && !groups[g].locked) out[g] = false;
    }
    return withRadioRule(*this, out);
}

// Locked groups keep the defaults restored by validChoice; no radio fix-up is needed because
// nothing is switched on.
LayerChoice DocumentLayers::allOff(const LayerChoice& choice) const {
    LayerChoice out = validChoice(choice);
    for (int i = 0; i < groups.size(); ++i)
        if (!groups[i].locked) out[i] = false;
    return out;
}

QString DocumentLayers::shownNamesText(const LayerChoice& choice) const {
    QStringList names;
    // choice.value gives false for indices past the end of a short choice.
    for (int g : displayOrder(*this))
        if (choice.value(g)) names.append(groups[g].name);
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

// Starts from all changeable groups off and locked groups at their default. Each group whose name
// matches exactly is switched on, so one name can switch on several groups. No radio rule is
// applied.
LayerChoice DocumentLayers::choiceFromNames(const QStringList& names, QStringList* unknown) const {
    LayerChoice choice(groups.size(), false);
    for (int i = 0; i < groups.size(); ++i)
        if (groups[i].locked) choice[i] = groups[i].defaultOn;
    for (const QString& name : names) {
        bool found = false;
        for (int i = 0; i < groups.size(); ++i)
            if (groups[i].name == name) {
                found = true;
                if (!groups[i].locked) choice[i] = true;
            }
        if (!found && unknown) unknown->append(name);
    }
    return choice;
}

// Label rows are skipped, but the group rows keep the depth they had under their labels; an
// unlocked group gets an empty last field after its tab.
QString layerListText(const DocumentLayers& layers, const LayerChoice& choice) {
    QString out;
    for (const LayerRow& row : layers.rows) {
        if (row.group < 0) continue;
        const LayerGroup& g = layers.groups[row.group];
        out += QStringLiteral("%1\t%2\t%3\t%4\n")
                   .arg(row.depth)
                   .arg(g.name, choice.value(row.group) ? QStringLiteral("on") : QStringLiteral("off"),
                        g.locked ? QStringLiteral("locked") : QString());
    }
    return out;
}

DocumentLayers readLayers(QPDF& pdf) {
    DocumentLayers layers;
    try {
        // readInto fills `layers` in place, so a failure can leave it half built.
        readInto(pdf, layers);
    } catch (const std::exception&) {
        // Damaged properties (or a qpdf failure resolving them): the document
        // shows with all its content.
        DocumentLayers damaged;
        damaged.state = DocumentLayers::State::Unreadable;
        return damaged;
    }
    return layers;
}

DocumentLayers readLayersFromFile(const QString& path) {
    // `opened` keeps the QPDF and its buffer alive while reading; the result holds only copied
    // names and numbers.
    OpenedPdf opened = openPdf(path);
    return readLayers(*opened.pdf);
}

// ---- visibility ----

LayerVisibility::LayerVisibility(const DocumentLayers& layers, const LayerChoice& choice) {
    // Without readable layers _on stays empty, so hasLayers is false and isVisible shows
    // everything.
    if (!layers.isReadable()) return;
    for (int i = 0; i < layers.groups.size(); ++i) {
        // A choice shorter than the group list falls back to each group's default for the missing
        // flags.
        const bool on = choice.value(i, layers.groups[i].defaultOn);
        _on.insert({layers.groups[i].objectId, layers.groups[i].generation}, on);
    }
}

bool LayerVisibility::groupOn(QPDFObjectHandle group) const {
    // A group the document does not list in /OCGs counts as on.
    return _on.value(keyOf(group), true);
}

// Evaluates a /VE expression: a dictionary is a group, an array is an operator with operands.
// Example: [/And g1 [/Not g2]] with g1 on and g2 off gives true. Bad shapes throw
// std::runtime_error, which isVisible catches.
bool LayerVisibility::expressionOn(QPDFObjectHandle ve, int depth) const {
    if (ve.isDictionary()) return groupOn(ve);
    // An array shorter than two items has an operator and no operand.
    if (!ve.isArray() || depth > kMaxExpressionDepth || ve.getArrayNItems() < 2)
        throw std::runtime_error("bad visibility expression");
    QPDFObjectHandle op = ve.getArrayItem(0);
    const int n = ve.getArrayNItems();
    // /Not reads only its first operand; any further items are ignored.
    if (op.isNameAndEquals("/Not")) return !expressionOn(ve.getArrayItem(1), depth + 1);
    const bool isAnd = op.isNameAndEquals("/And");
    if (!isAnd && !op.isNameAndEquals("/Or")) throw std::runtime_error("bad visibility expression");
    // Stops early: /And at its first false operand, /Or at its first true one. With no early stop,
    // /And gives true and /Or gives false.
    for (int i = 1; i < n; ++i) {
        const bool v = expressionOn(ve.getArrayItem(i), depth + 1);
        if (isAnd && !v) return false;
        if (!isAnd && v) return true;
    }
    return isAnd;
}

bool LayerVisibility::isVisible(QPDFObjectHandle oc) const {
    if (_on.isEmpty() || !oc.isDictionary()) return true;
    try {
        // Any dictionary that is not /Type /OCMD is treated as a group, looked up by its object
        // identity.
        if (!oc.getKey("/Type").isNameAndEquals("/OCMD")) return groupOn(oc);
        QPDFObjectHandle ve = oc.getKey("/VE");
        // A present /VE decides alone; /OCGs and /P are consulted only when there is no /VE.
        if (!ve.isNull()) {
            try {
                return expressionOn(ve, 0);
            } catch (const std::runtime_error&) {
                // A malformed expression hides its content, as in the viewer's
                // engine (poppler shows it instead): the printed sheet matches the screen.
                return false;
            }
        }
        QPDFObjectHandle ocgs = oc.getKey("/OCGs");
        QList<bool> states;
        if (ocgs.isDictionary()) states.append(groupOn(ocgs));
        else if (ocgs.isArray())
            for (QPDFObjectHandle g : ocgs.aitems())
                if (g.isDictionary()) states.append(groupOn(g));
        // A membership dictionary that names no usable group hides nothing.
        if (states.isEmpty()) return true;
        QPDFObjectHandle p = oc.getKey("/P");
        // Example: states {on, off} give /AllOn false, /AnyOff true, /AllOff false and /AnyOn
        // true.
        const bool anyOn = states.contains(true), anyOff = states.contains(false);
        if (p.isNameAndEquals("/AllOn")) return !anyOff;
        if (p.isNameAndEquals("/AnyOff")) return anyOff;
        if (p.isNameAndEquals("/AllOff")) return !anyOn;
        return anyOn; // /AnyOn, the default
    } catch (const std::exception&) {
        return true;
    }
}

// ---- content ----

bool filterContentStream(const std::string& content, QPDFObjectHandle properties, QPDFObjectHandle xobjects,
                         const LayerVisibility& visibility, std::string& out) {
    // Cleared first, so `out` is empty whenever the function returns false.
    out.clear();
    // Nothing is hidden without layers (with every group on, membership
    // dictionaries such as AllOff still hide content).
    if (!visibility.hasLayers()) return false;
    // Quick exit: without marked content or XObjects nothing can be hidden.
    if (content.find("BDC") == std::string::npos && content.find("Do") == std::string::npos) return false;

    auto input = std::make_shared<BufferInputSource>("content", content);
    QPDFTokenizer tokenizer;
    // allowEOF turns the end of input into a tt_eof token instead of an error; includeIgnorable
    // returns spaces and comments as tokens, whose bytes then stay inside the kept ranges.
    tokenizer.allowEOF();
    tokenizer.includeIgnorable();

    out.reserve(content.size());
    std::vector<bool> marks; // per open marked-content sequence: does it hide?
    int hiddenOpen = 0;
    bool changed = false;
    // Output is copied in byte ranges of `content`: groupStart is where the pending range begins,
    // and each operator either keeps the range up to its end (its operands and the space before it
    // included) or drops it.
    qpdf_offset_t groupStart = 0;
    // Text rendering mode, saved and restored by q/Q like the rest of the graphics state.
    int renderMode = 0;
    std::vector<int> savedModes;
    // The last two operand tokens of the operator being read.
    QPDFTokenizer::Token prev1, prev2;

    auto lookup = [](QPDFObjectHandle dict, const std::string& name) {
        return dict.isDictionary() ? dict.getKey(name) : QPDFObjectHandle::newNull();
    };
    auto append = [&](const char* data, size_t n) {
        // After changed content, keep a separator so tokens never run together.
        if (n > 0 && !out.empty() && isRegular(out.back()) && isRegular(data[0])) out += '\n';
        out.append(data, n);
    };
    auto keep = [&](qpdf_offset_t end) {
        if (end > groupStart) append(content.data() + groupStart, size_t(end - groupStart));
        groupStart = end;
    };
    auto drop = [&](qpdf_offset_t end) {
        changed = true;
        groupStart = end;
    };

    for (;;) {
        QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
        const auto type = token.getType();
        if (type == QPDFTokenizer::tt_eof) break;
        if (type == QPDFTokenizer::tt_space || type == QPDFTokenizer::tt_comment) continue;
        // Everything except an operator word is an operand; only the last two are remembered,
        // enough for "/OC /Name BDC", "/Name Do" and "n Tr".
        if (type != QPDFTokenizer::tt_word || token.getValue() == "true" || token.getValue() == "false" ||
            token.getValue() == "null") {
            prev2 = prev1;
            prev1 = token;
            continue;
        }
        const std::string op = token.getValue();
        // Offset just past the operator, where the range ends.
        const qpdf_offset_t end = input->tell();
        // Taken before this operator changes hiddenOpen: the BDC that opens hidden content is
        // dropped through `hides`, and its matching EMC is still dropped because `hidden` is true
        // when it is read.
        const bool hidden = hiddenOpen > 0;
        const QPDFTokenizer::Token operand = prev1, operand2 = prev2;
        prev1 = prev2 = QPDFTokenizer::Token();

        if (op == "BDC" || op == "BMC") {
            bool hides = false;
            // Only a name operand is looked up in /Properties. Inside hidden content nested
            // sequences are not evaluated but still push a mark, so every EMC pops the entry of
            // its own BDC or BMC.
            if (op == "BDC" && !hidden && operand2.getType() == QPDFTokenizer::tt_name &&
                operand2.getValue() == "/OC" && operand.getType() == QPDFTokenizer::tt_name)
                hides = !visibility.isVisible(lookup(properties, operand.getValue()));
            marks.push_back(hides);
            if (hides) ++hiddenOpen;
            if (hidden || hides) drop(end);
            else keep(end);
            continue;
        }
        if (op == "EMC") {
            // An EMC without its opening operator is kept as it is.
            if (!marks.empty()) {
                if (marks.back()) --hiddenOpen;
                marks.pop_back();
            }
            if (hidden) drop(end);
            else keep(end);
            continue;
        }
        // Inline image data is not tokenizable: the tokenizer is told to take the next token as
        // raw data up to EI, so BI, the image dictionary, ID and the data are kept or dropped
        // together; EI then arrives as its own operator.
        if (op == "ID") {
            // Inline image data: one white-space byte, then the data up to EI.
            char c;
            input->read(&c, 1);
            tokenizer.expectInlineImage(input);
            tokenizer.readToken(input, "content", true);
            if (hidden) drop(input->tell());
            else keep(input->tell());
            continue;
        }
        // The rendering mode is tracked even inside hidden content, so the restore written after
        // hidden text uses the mode in force there.
        if (op == "q") savedModes.push_back(renderMode);
        else if (op == "Q" && !savedModes.empty()) {
            renderMode = savedModes.back();
            savedModes.pop_back();
        } else if (op == "Tr" && operand.getType() == QPDFTokenizer::tt_integer) {
            // Only an integer operand is used; any other Tr operand leaves the tracked mode as it
            // was.
            renderMode = QByteArray::fromStdString(operand.getValue()).toInt();
        }

        if (!hidden) {
            // A visible Do of an XObject whose own /OC is hidden is dropped together with its name
            // operand.
            if (op == "Do" && operand.getType() == QPDFTokenizer::tt_name) {
                QPDFObjectHandle xobject = lookup(xobjects, operand.getValue());
                if (xobject.isStream() && !visibility.isVisible(xobject.getDict().getKey("/OC"))) {
                    drop(end);
                    continue;
                }
            }
            keep(end);
            continue;
        }
        // Inside hidden content nothing is painted, but the graphics and text
        // state it changes stays changed for what follows, as in a reader that
        // hides the layer: state operators and path construction are kept.
        static const QSet<QByteArray> kPaintPath = {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*"};
        static const QSet<QByteArray> kShowText = {"Tj", "TJ", "'", "\""};
        static const QSet<QByteArray> kPaintOther = {"sh", "Do", "BI", "EI", "MP", "DP"};
        const QByteArray name = QByteArray::fromStdString(op);
        if (kPaintPath.contains(name)) {
            // Ends the path (and applies a pending clip) without painting it.
            drop(end);
            // Example: hidden "0 0 m 10 10 l S" becomes "0 0 m 10 10 l" followed by "n", so a
            // pending W clip still takes effect and the current path is ended.
            append("\nn", 2);
        } else if (kShowText.contains(name)) {
            // Text still moves the text position: shown invisibly (clipping kept).
            const int invisible = renderMode >= 4 && renderMode <= 7 ? 7 : 3;
            const std::string before = "\n" + std::to_string(invisible) + " Tr";
            const std::string after = "\n" + std::to_string(renderMode) + " Tr";
            append(before.data(), before.size());
            // The string operands are kept with the operator, so glyph advances move the text
            // position exactly as before.
            keep(end);
            append(after.data(), after.size());
            changed = true;
        } else if (kPaintOther.contains(name)) {
            // Shadings, XObjects, inline images and marked-content points paint or mark nothing
            // the hidden content may show, so they go with their operands.
            drop(end);
        } else {
            keep(end);
        }
    }
    // Trailing operands (or an unbalanced hidden sequence running to the end).
    if (hiddenOpen > 0) drop(qpdf_offset_t(content.size()));
    else keep(qpdf_offset_t(content.size()));
    // A stream that needed no change gives an empty `out`, and the caller keeps the original
    // stream.
    if (!changed) out.clear();
    return changed;
}

// `visibility` is declared before `filter`, so it is built first, and the filter holds a reference
// to it. Copies of LayerPageFilter share one State, and with it one _done set.
struct LayerPageFilter::State {
    LayerVisibility visibility;
    ContentFilter filter;
    State(const DocumentLayers& layers, const LayerChoice& choice)
        : visibility(layers, layers.validChoice(choice)), filter(visibility) {}
};

LayerPageFilter::LayerPageFilter(const DocumentLayers& layers, const LayerChoice& choice)
    : _state(std::make_shared<State>(layers, choice)) {}

void LayerPageFilter::filterPage(QPDF& pdf, QPDFPageObjectHelper page) const {
    // Without layers the page is left entirely untouched.
    if (_state->visibility.hasLayers()) _state->filter.filterPage(pdf, page);
}

// Filters pages only when the layers are readable; the configuration is rewritten in every case,
// which drops /OCProperties when the layers are unreadable.
void filterLayers(QPDF& pdf, const DocumentLayers& layers, const LayerChoice& choice) {
    if (layers.isReadable()) {
        const LayerChoice chosen = layers.validChoice(choice);
        LayerPageFilter filter(layers, chosen);
        for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) filter.filterPage(pdf, page);
    }
    setLayerConfiguration(pdf, layers, choice);
}

void setLayerConfiguration(QPDF& pdf, const DocumentLayers& layers, const LayerChoice& choice) {
    QPDFObjectHandle root = pdf.getRoot();
    // A document without layers is left as it is.
    if (!layers.hasLayers()) return;
    if (!layers.isReadable()) {
        root.removeKey("/OCProperties");
        return;
    }
    const LayerChoice chosen = layers.validChoice(choice);
    QPDFObjectHandle properties = root.getKey("/OCProperties");
    // A direct copy of /D: it may be shared with another configuration.
    QPDFObjectHandle d = properties.getKey("/D").shallowCopy();
    QPDFObjectHandle on = QPDFObjectHandle::newArray(), off = QPDFObjectHandle::newArray();
    for (int i = 0; i < layers.groups.size(); ++i) {
        // Looked up by the identity recorded while reading, so every group lands in exactly one of
        // /ON and /OFF.
        QPDFObjectHandle group = pdf.getObjectByID(layers.groups[i].objectId, layers.groups[i].generation);
        (chosen[i] ? on : off).appendItem(group);
    }
    // With every group listed explicitly, the base state decides nothing; /ON is written for
    // readers that require a value.
    d.replaceKey("/BaseState", QPDFObjectHandle::newName("/ON"));
    d.replaceKey("/ON", on);
    d.replaceKey("/OFF", off);
    // Automatic states (print or view usage) would override the choice.
    d.removeKey("/AS");
    properties.replaceKey("/D", d);
    // Alternate configurations are not offered: readers might present them instead.
    properties.removeKey("/Configs");
}

// Reopens the source file; only the default configuration changes, which is why the writer below
// copies streams without decoding or compressing them.
void writeLayerViewCopy(const QString& sourcePath, const LayerChoice& choice, const QString& outPath) {
    OpenedPdf opened = openPdf(sourcePath);
    const DocumentLayers layers = readLayers(*opened.pdf);
    try {
        setLayerConfiguration(*opened.pdf, layers, choice);
    } catch (const std::exception& e) {
        throw AppException(QStringLiteral("PDF error: %1").arg(QString::fromUtf8(e.what())));
    }
    // Written through QSaveFile, so a failure leaves any earlier copy at `outPath` in place.
    writePdf(*opened.pdf, outPath, true);
}

} // namespace vl
