// Reading a document's layers: the groups, their display order and the default
// configuration. Read leniently, the way common readers do: a damaged entry is
// skipped (one console line names what was skipped), a missing default
// configuration shows every layer, a damaged display order becomes a flat list.
#include "core/common/console.h"
#include "core/pdf/layer_internal.h"
#include "core/pdf/pdf_file.h"
#include "core/pdf/pdf_layers.h"

#include <QSet>

#include <stdexcept>

namespace vl {
namespace {

using layers_detail::Key;
using layers_detail::keyOf;

// Bounds against hostile files: /Order nesting and the number of entries walked.
constexpr int kMaxOrderDepth = 64;
constexpr int kMaxOrderEntries = 100000;

struct OrderDamaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QString textOf(QPDFObjectHandle h) {
    // UTF-16BE with its byte order mark, or PDFDocEncoding.
    return h.isString() ? QString::fromStdString(h.getUTF8Value()) : QString();
}

class OrderReader {
public:
    OrderReader(DocumentLayers& layers, const QHash<Key, int>& indexOf) : _layers(layers), _indexOf(indexOf) {}

    void read(QPDFObjectHandle order) {
        if (!order.isArray()) throw OrderDamaged("/Order is not an array");
        readArray(order, 0);
    }
    QSet<int> listed;

private:
    void readArray(QPDFObjectHandle array, int depth) {
        if (depth > kMaxOrderDepth) throw OrderDamaged("/Order is nested too deeply");
        const bool indirect = array.isIndirect();
        if (indirect) {
            // An array that contains itself (directly or further down) is a loop.
            if (_path.contains(keyOf(array))) throw OrderDamaged("/Order has a loop");
            _path.insert(keyOf(array));
        }
        const int n = array.getArrayNItems();
        int start = 0;
        if (n > 0 && array.getArrayItem(0).isString()) {
            // A labelled sub-list: the label, then its members one level deeper.
            _layers.rows.append({depth, -1, textOf(array.getArrayItem(0))});
            ++depth;
            start = 1;
        }
        for (int i = start; i < n; ++i) {
            if (++_entries > kMaxOrderEntries) throw OrderDamaged("/Order is too long");
            QPDFObjectHandle item = array.getArrayItem(i);
            if (item.isArray()) {
                // A labelled sub-list sits beside the entries around it (its label
                // at this depth); an unlabelled one holds the members of the group
                // listed just before it.
                const bool labelled = item.getArrayNItems() > 0 && item.getArrayItem(0).isString();
                readArray(item, labelled ? depth : depth + 1);
            } else if (item.isDictionary()) {
                const int index = _indexOf.value(keyOf(item), -1);
                if (index < 0) throw OrderDamaged("/Order names an object that is not one of the groups");
                // A group listed twice is shown once.
                if (!listed.contains(index)) {
                    listed.insert(index);
                    _layers.rows.append({depth, index, QString()});
                }
            } else if (!item.isNull()) {
                throw OrderDamaged("/Order holds something that is not a group");
            }
        }
        if (indirect) _path.remove(keyOf(array));
    }

    DocumentLayers& _layers;
    const QHash<Key, int>& _indexOf;
    QSet<Key> _path;
    int _entries = 0;
};

class CatalogueReader {
public:
    explicit CatalogueReader(DocumentLayers& layers) : _layers(layers) {}

    void read(QPDF& pdf) {
        QPDFObjectHandle properties = pdf.getRoot().getKey("/OCProperties");
        if (properties.isNull()) return;
        _layers.state = DocumentLayers::State::Unreadable;
        if (!properties.isDictionary()) {
            skipped.append(QStringLiteral("/OCProperties is not a dictionary"));
            return;
        }
        QPDFObjectHandle d = properties.getKey("/D");
        if (!d.isDictionary()) {
            skipped.append(d.isNull() ? QStringLiteral("no /D: every layer on")
                                      : QStringLiteral("/D is not a dictionary: every layer on"));
            d = QPDFObjectHandle::newNull();
        }

        QPDFObjectHandle ocgs = properties.getKey("/OCGs");
        if (ocgs.isArray()) {
            for (QPDFObjectHandle group : ocgs.aitems()) addGroup(group);
        } else {
            // One group written without its array, or none: the groups are
            // those found there and in the default configuration.
            skipped.append(ocgs.isDictionary() ? QStringLiteral("/OCGs is a dictionary")
                                               : QStringLiteral("/OCGs is not an array"));
            if (ocgs.isDictionary()) addGroup(ocgs);
            if (d.isDictionary())
                for (const char* key : {"/Order", "/ON", "/OFF", "/Locked", "/RBGroups"})
                    collectGroups(d.getKey(key), 0);
            if (_layers.groups.isEmpty()) return; // nothing to show: unreadable
        }
        if (_badGroups > 0) skipped.append(QStringLiteral("%1 /OCGs entries that are not groups").arg(_badGroups));
        if (_layers.groups.isEmpty()) {
            _layers.state = DocumentLayers::State::None;
            return;
        }

        bool baseOn = true;
        if (d.isDictionary()) {
            QPDFObjectHandle base = d.getKey("/BaseState");
            if (base.isName()) baseOn = base.getName() != "/OFF";
            else if (!base.isNull()) skipped.append(QStringLiteral("/BaseState"));
        }
        for (LayerGroup& g : _layers.groups) g.defaultOn = baseOn;
        for (int i : groupIndices(d, "/ON")) _layers.groups[i].defaultOn = true;
        for (int i : groupIndices(d, "/OFF")) _layers.groups[i].defaultOn = false;
        for (int i : groupIndices(d, "/Locked")) _layers.groups[i].locked = true;

        QPDFObjectHandle rb = d.isDictionary() ? d.getKey("/RBGroups") : QPDFObjectHandle::newNull();
        if (rb.isArray()) {
            for (QPDFObjectHandle set : rb.aitems()) {
                QList<int> members = indicesIn(set, "/RBGroups");
                if (members.size() > 1) _layers.radioGroups.append(members);
            }
        } else if (!rb.isNull()) {
            skipped.append(QStringLiteral("/RBGroups"));
        }

        QPDFObjectHandle order = d.isDictionary() ? d.getKey("/Order") : QPDFObjectHandle::newNull();
        QSet<int> listed;
        if (!order.isNull()) {
            OrderReader reader(_layers, _indexOf);
            try {
                reader.read(order);
                listed = reader.listed;
            } catch (const OrderDamaged& e) {
                // The groups as a flat list, in /OCGs order.
                skipped.append(QString::fromUtf8(e.what()) + QStringLiteral(": a flat list"));
                _layers.rows.clear();
            }
        }
        for (int i = 0; i < _layers.groups.size(); ++i)
            if (!listed.contains(i)) _layers.rows.append({0, i, QString()});
        _layers.state = DocumentLayers::State::Readable;
    }

    QStringList skipped;

private:
    void addGroup(QPDFObjectHandle group) {
        if (group.isNull()) return;
        // A group is an indirect dictionary: its identity is its object number.
        if (!group.isDictionary() || !group.isIndirect()) {
            ++_badGroups;
            return;
        }
        if (_indexOf.contains(keyOf(group))) return;
        _indexOf.insert(keyOf(group), int(_layers.groups.size()));
        LayerGroup g;
        g.name = textOf(group.getKey("/Name"));
        g.objectId = group.getObjectID();
        g.generation = group.getGeneration();
        _layers.groups.append(g);
    }

    // Groups (dictionaries of type /OCG) anywhere in `item`, arrays followed
    // once each and not too deep.
    void collectGroups(QPDFObjectHandle item, int depth) {
        if (depth > kMaxOrderDepth || ++_collected > kMaxOrderEntries) return;
        if (item.isDictionary()) {
            if (item.getKey("/Type").isNameAndEquals("/OCG")) addGroup(item);
            return;
        }
        if (!item.isArray()) return;
        if (item.isIndirect()) {
            if (_collectedArrays.contains(keyOf(item))) return;
            _collectedArrays.insert(keyOf(item));
        }
        for (QPDFObjectHandle child : item.aitems()) collectGroups(child, depth + 1);
    }

    QList<int> groupIndices(QPDFObjectHandle d, const char* key) {
        if (!d.isDictionary()) return {};
        return indicesIn(d.getKey(key), key);
    }

    QList<int> indicesIn(QPDFObjectHandle array, const char* what) {
        QList<int> out;
        if (array.isNull()) return out;
        if (!array.isArray()) {
            skipped.append(QString::fromLatin1(what));
            return out;
        }
        int bad = 0;
        for (QPDFObjectHandle item : array.aitems()) {
            if (item.isNull()) continue;
            if (!item.isDictionary()) {
                ++bad;
                continue;
            }
            // Groups the document does not list are passed over.
            const int index = _indexOf.value(keyOf(item), -1);
            if (index >= 0 && !out.contains(index)) out.append(index);
        }
        if (bad > 0) skipped.append(QStringLiteral("%1 entries of %2").arg(bad).arg(QString::fromLatin1(what)));
        return out;
    }

    DocumentLayers& _layers;
    QHash<Key, int> _indexOf;
    QSet<Key> _collectedArrays;
    int _collected = 0;
    int _badGroups = 0;
};

} // namespace

DocumentLayers readLayers(QPDF& pdf) {
    DocumentLayers layers;
    CatalogueReader reader(layers);
    try {
        reader.read(pdf);
    } catch (const std::exception& e) {
        // A qpdf failure resolving the properties: the document shows with all its content.
        layers = DocumentLayers();
        layers.state = DocumentLayers::State::Unreadable;
        reader.skipped.append(QString::fromUtf8(e.what()));
    }
    if (!reader.skipped.isEmpty())
        consoleLine(QStringLiteral("Layers: damaged entries skipped (%1)").arg(reader.skipped.join(QStringLiteral("; "))));
    return layers;
}

DocumentLayers readLayersFromFile(const QString& path) {
    std::shared_ptr<KeptPdf> kept = KeptPdf::open(path);
    return readLayers(kept->pdf());
}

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

} // namespace vl
