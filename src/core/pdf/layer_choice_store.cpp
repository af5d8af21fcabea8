/*
 * Keeps each document's layer choice in the preferences under keys built from the document id: the
 * choice as one '1' or '0' per group, and the names it shows for summary lines. Without
 * preferences or an id, nothing is stored and reading gives the defaults. layerSummaryLine has
 * something to show only once rememberLayerChoice has run for that id.
 */
#include "core/pdf/layer_choice_store.h"

#include "core/common/preferences.h"

namespace vl {
namespace {

QString choiceKey(const QString& documentId) { return QStringLiteral("layers_choice_") + documentId; }
QString summaryKey(const QString& documentId) { return QStringLiteral("layers_shown_") + documentId; }

} // namespace

LayerChoice rememberedLayerChoice(const QString& documentId, const DocumentLayers& layers) {
    Preferences* prefs = Preferences::instance();
    if (!prefs || documentId.isEmpty()) return layers.defaultChoice();
    // One character per group, "1" shown and "0" hidden, in the order of the document's groups.
    const QString stored = prefs->value(choiceKey(documentId)).toString();
    LayerChoice choice;
    for (QChar c : stored) {
        // Any other character rejects the whole entry; a string of the wrong length is caught by
        // validChoice, since "101" fits only three groups.
        if (c != u'0' && c != u'1') return layers.defaultChoice();
        choice.append(c == u'1');
    }
    return layers.validChoice(choice);
}

void rememberLayerChoice(const QString& documentId, const DocumentLayers& layers, const LayerChoice& choice) {
    Preferences* prefs = Preferences::instance();
    if (!prefs || documentId.isEmpty()) return;
    // Unreadable layers clear both entries, so layerSummaryLine then gives nothing.
    if (!layers.isReadable()) {
        prefs->remove(choiceKey(documentId));
        prefs->remove(summaryKey(documentId));
        return;
    }
    QString stored;
    for (bool on : choice) stored += on ? u'1' : u'0';
    prefs->setValue(choiceKey(documentId), stored);
    prefs->setValue(summaryKey(documentId), layers.shownNamesText(choice));
}

QString layerSummaryLine(const QString& documentId) {
    Preferences* prefs = Preferences::instance();
    if (!prefs || documentId.isEmpty() || !prefs->contains(summaryKey(documentId))) return {};
    return QStringLiteral("Layers: ") + prefs->value(summaryKey(documentId)).toString();
}

} // namespace vl
