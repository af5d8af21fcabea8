// Optional content decided once, by our own reading (default configuration,
// membership policies, visibility expressions, the customer's choice), and
// taken out of every carrier of content: page content, forms at any depth,
// tiling-pattern cells, Type 3 glyph procedures, soft-mask groups, annotation
// appearances, XObjects with /OC. What is left is then marked as plain content
// (its /OC entries dropped), so no renderer judges it again by its own reading.
#include "core/pdf/layer_internal.h"
#include "core/pdf/pdf_layers.h"

#include <QSet>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vl {

using layers_detail::Key;
using layers_detail::keyOf;
using layers_detail::kMaxExpressionDepth;

// ---- visibility ----

LayerVisibility::LayerVisibility(const DocumentLayers& layers, const LayerChoice& choice) {
    if (!layers.isReadable()) return;
    for (int i = 0; i < layers.groups.size(); ++i) {
        const bool on = choice.value(i, layers.groups[i].defaultOn);
        _on.insert({layers.groups[i].objectId, layers.groups[i].generation}, on);
    }
}

bool LayerVisibility::isOptionalContent(QPDFObjectHandle oc) const {
    if (!oc.isDictionary()) return false;
    QPDFObjectHandle type = oc.getKey("/Type");
    return type.isNameAndEquals("/OCG") || type.isNameAndEquals("/OCMD") || _on.contains(keyOf(oc));
}

bool LayerVisibility::groupOn(QPDFObjectHandle group) const {
    return _on.value(keyOf(group), true);
}

bool LayerVisibility::expressionOn(QPDFObjectHandle ve, int depth) const {
    if (ve.isDictionary()) return groupOn(ve);
    if (!ve.isArray() || depth > kMaxExpressionDepth || ve.getArrayNItems() < 2)
        throw std::runtime_error("bad visibility expression");
    QPDFObjectHandle op = ve.getArrayItem(0);
    const int n = ve.getArrayNItems();
    if (op.isNameAndEquals("/Not")) return !expressionOn(ve.getArrayItem(1), depth + 1);
    const bool isAnd = op.isNameAndEquals("/And");
    if (!isAnd && !op.isNameAndEquals("/Or")) throw std::runtime_error("bad visibility expression");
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
        if (!oc.getKey("/Type").isNameAndEquals("/OCMD")) return groupOn(oc);
        QPDFObjectHandle ve = oc.getKey("/VE");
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
        if (states.isEmpty()) return true;
        QPDFObjectHandle p = oc.getKey("/P");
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

namespace {

bool isRegular(char c) {
    switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '\f': case '\0':
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return false;
    default:
        return true;
    }
}

// Whether a later operator in the same text object places text after the
// advance of the text shown just before `input`'s position (a Tj or TJ before
// any operator that starts a new line or a new text object). The position is
// left where it was.
bool laterTextFollowsAdvance(const std::shared_ptr<InputSource>& input) {
    const qpdf_offset_t saved = input->tell();
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    bool follows = false;
    for (;;) {
        QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
        const auto type = token.getType();
        if (type == QPDFTokenizer::tt_eof || type == QPDFTokenizer::tt_bad) break;
        if (type != QPDFTokenizer::tt_word) continue;
        const std::string& op = token.getValue();
        if (op == "Tj" || op == "TJ") {
            follows = true;
            break;
        }
        if (op == "Td" || op == "TD" || op == "T*" || op == "Tm" || op == "'" || op == "\"" || op == "ET" ||
            op == "BT")
            break;
        if (op == "ID") {
            char c;
            input->read(&c, 1);
            tokenizer.expectInlineImage(input);
            tokenizer.readToken(input, "content", true);
        }
    }
    input->seek(saved, SEEK_SET);
    return follows;
}

bool isNumberToken(const QPDFTokenizer::Token& t) {
    return t.getType() == QPDFTokenizer::tt_integer || t.getType() == QPDFTokenizer::tt_real;
}

} // namespace

bool filterContentStream(const std::string& content, QPDFObjectHandle properties, QPDFObjectHandle xobjects,
                         const LayerVisibility& visibility, std::string& out, bool textStateKnown) {
    out.clear();
    // Nothing is hidden without layers (with every group on, membership
    // dictionaries such as AllOff still hide content).
    if (!visibility.hasLayers()) return false;
    // Quick exit: without marked content or XObjects nothing can be hidden.
    if (content.find("BDC") == std::string::npos && content.find("Do") == std::string::npos) return false;

    // Read in place: the content is not copied for the tokenizer.
    Buffer buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(content.data())), content.size());
    auto input = std::make_shared<BufferInputSource>("content", &buffer);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    tokenizer.includeIgnorable();

    out.reserve(content.size());
    std::vector<bool> marks; // per open marked-content sequence: does it hide?
    int hiddenOpen = 0;
    bool changed = false;
    qpdf_offset_t groupStart = 0;
    // Text rendering mode, saved and restored by q/Q like the rest of the
    // graphics state; unknown while a form runs with what its caller set.
    struct TextMode {
        int mode = 0;
        bool known = true;
    };
    TextMode textMode{0, textStateKnown};
    std::vector<TextMode> savedModes;
    // The last three operand tokens of the operator being read.
    QPDFTokenizer::Token prev1, prev2, prev3;

    auto lookup = [](QPDFObjectHandle dict, const std::string& name) {
        return dict.isDictionary() ? dict.getKey(name) : QPDFObjectHandle::newNull();
    };
    auto append = [&](const char* data, size_t n) {
        // After changed content, keep a separator so tokens never run together.
        if (n > 0 && !out.empty() && isRegular(out.back()) && isRegular(data[0])) out += '\n';
        out.append(data, n);
    };
    auto appendText = [&](const std::string& s) { append(s.data(), s.size()); };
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
        if (type != QPDFTokenizer::tt_word || token.getValue() == "true" || token.getValue() == "false" ||
            token.getValue() == "null") {
            prev3 = prev2;
            prev2 = prev1;
            prev1 = token;
            continue;
        }
        const std::string op = token.getValue();
        const qpdf_offset_t end = input->tell();
        const bool hidden = hiddenOpen > 0;
        const QPDFTokenizer::Token operand = prev1, operand2 = prev2, operand3 = prev3;
        prev1 = prev2 = prev3 = QPDFTokenizer::Token();

        if (op == "BDC" || op == "BMC") {
            bool hides = false;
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
        if (op == "q") savedModes.push_back(textMode);
        else if (op == "Q" && !savedModes.empty()) {
            textMode = savedModes.back();
            savedModes.pop_back();
        } else if (op == "Tr" && operand.getType() == QPDFTokenizer::tt_integer) {
            textMode = {QByteArray::fromStdString(operand.getValue()).toInt(), true};
        }

        if (!hidden) {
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
        static const QSet<QByteArray> kPaintOther = {"sh", "Do", "BI", "EI", "MP", "DP"};
        const QByteArray name = QByteArray::fromStdString(op);
        if (kPaintPath.contains(name)) {
            // Ends the path (and applies a pending clip) without painting it.
            drop(end);
            append("\nn", 2);
        } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            if (textMode.known && laterTextFollowsAdvance(input)) {
                // Text shown later in this text object is placed after this
                // text's advance, which only its font knows: shown without
                // ink instead, the rendering mode then set back as it was.
                const int invisible = textMode.mode >= 4 && textMode.mode <= 7 ? 7 : 3;
                appendText("\n" + std::to_string(invisible) + " Tr");
                keep(end);
                appendText("\n" + std::to_string(textMode.mode) + " Tr");
                changed = true;
            } else {
                // Removed; what the operator did besides showing stays.
                drop(end);
                if (op == "'") {
                    append("\nT*", 3);
                } else if (op == "\"") {
                    if (isNumberToken(operand3) && isNumberToken(operand2))
                        appendText("\n" + operand3.getValue() + " Tw " + operand2.getValue() + " Tc");
                    append("\nT*", 3);
                }
            }
        } else if (kPaintOther.contains(name)) {
            drop(end);
        } else {
            keep(end);
        }
    }
    // Trailing operands (or an unbalanced hidden sequence running to the end).
    if (hiddenOpen > 0) drop(qpdf_offset_t(content.size()));
    else keep(qpdf_offset_t(content.size()));
    if (!changed) out.clear();
    return changed;
}

// ---- every carrier of content ----

namespace {

constexpr int kMaxResourceDepth = 32;

QPDFObjectHandle dictKey(QPDFObjectHandle dict, const char* key) {
    return dict.isDictionary() ? dict.getKey(key) : QPDFObjectHandle::newNull();
}

std::string decoded(QPDFObjectHandle stream, bool& ok) {
    try {
        std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
        ok = true;
        return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } catch (const std::exception&) {
        // Undecodable data: left as it is (readers cannot draw it either).
        ok = false;
        return {};
    }
}

} // namespace

class LayerCarrierFilter {
public:
    explicit LayerCarrierFilter(const LayerVisibility& visibility) : _visibility(visibility) {}

    void filterPage(QPDF& pdf, QPDFPageObjectHelper page) {
        QPDFObjectHandle pageObject = page.getObjectHandle();
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        std::string content;
        bool allRead = true;
        for (QPDFObjectHandle stream : page.getPageContents()) {
            if (!stream.isStream()) continue;
            bool ok = false;
            content += decoded(stream, ok);
            content += '\n';
            allRead = allRead && ok;
        }
        std::string out;
        // A page content stream starts from the default graphics state.
        if (allRead && filterContentStream(content, dictKey(resources, "/Properties"),
                                           dictKey(resources, "/XObject"), _visibility, out, true)) {
            pageObject.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, out));
        }
        filterResources(resources, 0);
        filterAnnotations(pageObject, resources);
    }

private:
    bool firstVisit(QPDFObjectHandle h) {
        if (!h.isIndirect()) return true;
        if (_done.contains(keyOf(h))) return false;
        _done.insert(keyOf(h));
        return true;
    }

    // What is left shown is plain content from now on: its /OC goes.
    void settle(QPDFObjectHandle dict) {
        if (dict.isDictionary() && dict.hasKey("/OC") && _visibility.isVisible(dict.getKey("/OC")))
            dict.removeKey("/OC");
    }

    void settleProperties(QPDFObjectHandle properties) {
        if (!properties.isDictionary()) return;
        for (const std::string& name : properties.getKeys()) {
            QPDFObjectHandle oc = properties.getKey(name);
            // Marked content naming a property that is not there is shown by every reader.
            if (_visibility.isOptionalContent(oc) && _visibility.isVisible(oc)) properties.removeKey(name);
        }
    }

    void filterResources(QPDFObjectHandle resources, int depth) {
        if (!resources.isDictionary() || depth > kMaxResourceDepth || !firstVisit(resources)) return;
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (xobjects.isDictionary())
            for (auto& [name, xobject] : xobjects.ditems()) {
                if (!xobject.isStream()) continue;
                if (xobject.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
                    filterStream(xobject, resources, depth, false);
            }
        QPDFObjectHandle patterns = resources.getKey("/Pattern");
        if (patterns.isDictionary())
            for (auto& [name, pattern] : patterns.ditems())
                // A tiling pattern's cell is content; shading patterns draw none.
                if (pattern.isStream() && pattern.getDict().getKey("/PatternType").isInteger() &&
                    pattern.getDict().getKey("/PatternType").getIntValue() == 1)
                    filterStream(pattern, resources, depth, false);
        QPDFObjectHandle fonts = resources.getKey("/Font");
        if (fonts.isDictionary())
            for (auto& [name, font] : fonts.ditems()) {
                if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type3")) continue;
                if (!firstVisit(font)) continue;
                QPDFObjectHandle procs = font.getKey("/CharProcs");
                QPDFObjectHandle fontResources = font.getKey("/Resources");
                if (!fontResources.isDictionary()) fontResources = resources;
                if (procs.isDictionary())
                    for (auto& [glyph, proc] : procs.ditems()) filterStream(proc, fontResources, depth, false);
            }
        QPDFObjectHandle states = resources.getKey("/ExtGState");
        if (states.isDictionary())
            for (auto& [name, state] : states.ditems()) {
                QPDFObjectHandle mask = dictKey(state, "/SMask");
                if (mask.isDictionary()) filterStream(mask.getKey("/G"), resources, depth, false);
            }
        // Last: the streams above were filtered with the entries still there.
        settleProperties(resources.getKey("/Properties"));
        if (xobjects.isDictionary())
            for (auto& [name, xobject] : xobjects.ditems())
                if (xobject.isStream()) settle(xobject.getDict());
    }

    void filterStream(QPDFObjectHandle stream, QPDFObjectHandle inheritedResources, int depth, bool textStateKnown) {
        if (!stream.isStream() || !firstVisit(stream)) return;
        QPDFObjectHandle resources = stream.getDict().getKey("/Resources");
        if (!resources.isDictionary()) resources = inheritedResources;
        bool ok = false;
        const std::string content = decoded(stream, ok);
        std::string out;
        if (ok && filterContentStream(content, dictKey(resources, "/Properties"), dictKey(resources, "/XObject"),
                                      _visibility, out, textStateKnown)) {
            stream.replaceStreamData(out, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        }
        filterResources(resources, depth + 1);
    }

    void filterAnnotations(QPDFObjectHandle page, QPDFObjectHandle resources) {
        QPDFObjectHandle annots = page.getKey("/Annots");
        if (!annots.isArray()) return;
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        bool removed = false;
        for (QPDFObjectHandle annot : annots.aitems()) {
            QPDFObjectHandle ap = dictKey(annot, "/AP");
            QPDFObjectHandle normal = dictKey(ap, "/N");
            // An annotation is hidden by its own /OC or by its appearance's.
            if (annot.isDictionary() && (!_visibility.isVisible(annot.getKey("/OC")) ||
                                         (normal.isStream() && !_visibility.isVisible(normal.getDict().getKey("/OC"))))) {
                removed = true;
                continue;
            }
            kept.appendItem(annot);
            if (!annot.isDictionary()) continue;
            settle(annot);
            if (!ap.isDictionary()) continue;
            for (const char* key : {"/N", "/R", "/D"}) {
                QPDFObjectHandle entry = ap.getKey(key);
                auto appearance = [&](QPDFObjectHandle form) {
                    if (!form.isStream()) return;
                    // An appearance starts from the default graphics state.
                    filterStream(form, resources, 0, true);
                    settle(form.getDict());
                };
                if (entry.isStream()) appearance(entry);
                else if (entry.isDictionary())
                    for (auto& [state, form] : entry.ditems()) appearance(form);
            }
        }
        if (removed) page.replaceKey("/Annots", kept);
    }

    const LayerVisibility& _visibility;
    QSet<Key> _done;
};

struct LayerPageFilter::State {
    LayerVisibility visibility;
    LayerCarrierFilter filter;
    State(const DocumentLayers& layers, const LayerChoice& choice)
        : visibility(layers, layers.validChoice(choice)), filter(visibility) {}
};

LayerPageFilter::LayerPageFilter(const DocumentLayers& layers, const LayerChoice& choice)
    : _state(std::make_shared<State>(layers, choice)) {}

void LayerPageFilter::filterPage(QPDF& pdf, QPDFPageObjectHelper page) const {
    if (_state->visibility.hasLayers()) _state->filter.filterPage(pdf, page);
}

} // namespace vl
