#pragma once
// Optional content (layers) of a PDF: reading the document's groups and their
// display order (layer_catalogue.cpp), choosing which are shown
// (layer_choice.cpp), deciding what is visible and taking the hidden content
// out of every carrier of content (layer_content_filter.cpp), and the copies
// that carry a choice (layer_view_copy.cpp).
//
// The decision is made once, here: the viewer's picture, the tiled preview,
// the sheets-with-ink detection, every print path and every saved PDF read
// content from which the hidden layers are already removed, and the content
// left is no longer marked as optional, so no renderer judges it again.
//
// Everything here parses what any PDF holds: damaged entries are skipped, and
// only structures that cannot be read at all make the layers "unreadable" (the
// document then shows and prints with all content), never a crash.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <qpdf/QPDFPageObjectHelper.hh>

#include <functional>
#include <memory>

namespace vl {

inline constexpr const char* kLayersUnreadableText = "This document's layers cannot be read";

struct LayerGroup {
    QString name;
    bool defaultOn = true;
    bool locked = false;
    int objectId = 0;
    int generation = 0;
};

// One line of the layer list as shown: a group or a text label, with its depth.
struct LayerRow {
    int depth = 0;
    int group = -1; // index into DocumentLayers::groups; -1 for a text label
    QString label;  // text of a label row
};

// Which groups are shown, one flag per group (same order as DocumentLayers::groups).
using LayerChoice = QList<bool>;

struct DocumentLayers {
    enum class State { None, Readable, Unreadable };
    State state = State::None;
    QList<LayerGroup> groups; // every group of /OCGs once, in that order
    QList<LayerRow> rows;     // display order; groups the order leaves out are appended
    QList<QList<int>> radioGroups;

    bool hasLayers() const { return state != State::None; }
    bool isReadable() const { return state == State::Readable; }

    LayerChoice defaultChoice() const;
    // A remembered choice if it fits this document (one flag per group, locked
    // groups at their default state, radio groups respected); otherwise the default.
    LayerChoice validChoice(const LayerChoice& remembered) const;
    // `group` switched on or off by the user: locked groups do not change;
    // switching a member of a radio group on switches the other members off.
    LayerChoice toggled(const LayerChoice& choice, int group, bool on) const;
    // Every changeable group on (one per radio group) or off.
    LayerChoice allOn(const LayerChoice& choice) const;
    LayerChoice allOff(const LayerChoice& choice) const;
    // Names of the shown groups in display order ("M, Cutting lines"); "none" when none is shown.
    QString shownNamesText(const LayerChoice& choice) const;
    // Indices of the groups named in `names` (exact names); unknown names listed in `unknown`.
    LayerChoice choiceFromNames(const QStringList& names, QStringList* unknown) const;
};

// One line per group in display order: depth, name, "on"/"off", "locked"/"" (tab-separated).
QString layerListText(const DocumentLayers& layers, const LayerChoice& choice);

DocumentLayers readLayers(QPDF& pdf);
// Reads the file at `path`; throws AppException when it is not a readable PDF.
DocumentLayers readLayersFromFile(const QString& path);

// Whether content marked with the optional content object `oc` (a group or a
// membership dictionary with /P and /VE) is shown under `choice`. Groups the
// document does not list count as shown.
class LayerVisibility {
public:
    LayerVisibility(const DocumentLayers& layers, const LayerChoice& choice);
    bool isVisible(QPDFObjectHandle oc) const;
    bool hasLayers() const { return !_on.isEmpty(); }
    // Whether `oc` is a group or membership dictionary (what /OC may name).
    bool isOptionalContent(QPDFObjectHandle oc) const;

private:
    bool groupOn(QPDFObjectHandle group) const;
    bool expressionOn(QPDFObjectHandle ve, int depth) const;
    QHash<QPair<int, int>, bool> _on;
};

// Removes hidden marked content (/OC … BDC … EMC, nested in any order,
// unbalanced sequences closing at the end) and drawing of hidden XObjects from
// one content stream. `properties` is the /Properties dictionary and `xobjects`
// the /XObject dictionary of the stream's resources (either may be null).
// Inside hidden content nothing paints: text is removed, paths end without ink,
// and every state change is kept, so the graphics and text state (rendering
// mode included) are exactly as they were for what follows. Every other
// operator is kept byte for byte. `textStateKnown`: the stream starts from the
// default text state (a page), not one inherited from its caller (a form).
// Returns true when anything was removed.
bool filterContentStream(const std::string& content, QPDFObjectHandle properties, QPDFObjectHandle xobjects,
                         const LayerVisibility& visibility, std::string& out, bool textStateKnown = true);

// Removes the content of hidden layers from pages one at a time: content
// streams, forms at any depth, tiling-pattern cells, Type 3 glyph procedures,
// soft-mask groups, annotation appearances, annotations and XObjects with /OC.
// Each stream is filtered once however many pages or forms draw it (a filter
// holds one choice, so one visibility state). Copies share their state, so a
// copy can serve as a print plan's page filter.
class LayerPageFilter {
public:
    LayerPageFilter(const DocumentLayers& layers, const LayerChoice& choice);
    void filterPage(QPDF& pdf, QPDFPageObjectHelper page) const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

// Removes the content of hidden layers from every page of `pdf` (as
// LayerPageFilter) and makes the default configuration express the choice.
// Unreadable layers: nothing is removed and the optional content properties are
// dropped, so every reader shows all content.
void filterLayers(QPDF& pdf, const DocumentLayers& layers, const LayerChoice& choice);

// Rewrites the default configuration of `pdf` to show exactly `choice`
// (unreadable layers: optional content properties dropped).
void setLayerConfiguration(QPDF& pdf, const DocumentLayers& layers, const LayerChoice& choice);

// The viewer's copy as a file, written atomically: every page filtered for
// `choice` (the picture then needs no renderer's own reading of layers), the
// default configuration set to the choice, and /Rotate values that are not
// multiples of 90 written as the quarter turn they are read as. Throws
// AppException on failure. (Printing does not go through a copy: every print
// path sets its plan's page filter, see print_layers.h.)
void writeLayerViewCopy(const QString& sourcePath, const LayerChoice& choice, const QString& outPath);

} // namespace vl
