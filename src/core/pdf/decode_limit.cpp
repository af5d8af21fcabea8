/*
 * Bounds what a page's content unpacks to by passing every stream qpdf decodes through a counting
 * pipeline tied to one DecodeBudget. pipeWithin turns the pipeline's stop into a DecodeLimitError.
 * decodeStreamWithin keeps the decoded bytes, while checkPageDecodedSize discards them and walks
 * everything the page draws: its content streams, its own or inherited resources and its
 * annotations' appearances, then each stream's resources in turn. It decodes each indirect object
 * once, so a shared or self-referring form costs one decode and cannot loop.
 */
#include "core/pdf/decode_limit.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjGen.hh>

#include <set>
#include <stdexcept>
#include <vector>

namespace vl {
namespace {

// Counts what the decoder hands on and gives up at the budget's end: qpdf
// catches the pipeline's exception, so the flag says why it stopped.
class BudgetPipeline : public Pipeline {
public:
    BudgetPipeline(DecodeBudget& budget, std::string* keep)
        : Pipeline("decode budget", nullptr), _budget(budget), _keep(keep) {}
    // Checked before counting, so the budget never holds more than its limit; once tripped, every
    // later write throws too.
    void write(unsigned char const* data, size_t len) override {
        if (_exceeded || _budget.wouldExceed(std::int64_t(len))) {
            _exceeded = true;
            throw std::length_error("decode budget spent");
        }
        _budget.spend(std::int64_t(len));
        // Only decodeStreamWithin passes a string to keep; the page check passes null, so its
        // bytes are counted and dropped.
        if (_keep) _keep->append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    bool exceeded() const { return _exceeded; }

private:
    DecodeBudget& _budget;
    std::string* _keep;
    bool _exceeded = false;
};

// Pipes `stream` through the budget; false when its filters cannot be undone.
bool pipeWithin(QPDFObjectHandle stream, DecodeBudget& budget, std::string* keep) {
    BudgetPipeline pipeline(budget, keep);
    // Generalized decoding, no re-encoding, warnings suppressed; false comes back when a filter
    // cannot be undone.
    const bool ok = stream.pipeStreamData(&pipeline, 0, qpdf_dl_generalized, true, false);
    // Checked before ok: a spent budget must surface as DecodeLimitError even though qpdf caught
    // the pipeline's exception.
    if (pipeline.exceeded()) throw DecodeLimitError(budget.limit());
    return ok;
}

// Everything a resource dictionary lets content draw that has content of its own.
void collectDrawn(QPDFObjectHandle resources, std::vector<QPDFObjectHandle>& out) {
    if (!resources.isDictionary()) return;
    auto streamsOf = [&](const char* category, auto&& accept) {
        QPDFObjectHandle dict = resources.getKey(category);
        if (!dict.isDictionary()) return;
        for (const std::string& key : dict.getKeys()) {
            QPDFObjectHandle item = dict.getKey(key);
            accept(item);
        }
    };
    streamsOf("/XObject", [&](QPDFObjectHandle x) {
        if (x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Form")) out.push_back(x);
    });
    streamsOf("/Pattern", [&](QPDFObjectHandle p) {
        if (p.isStream()) out.push_back(p); // tiling patterns carry a content stream
    });
    streamsOf("/ExtGState", [&](QPDFObjectHandle gs) {
        if (!gs.isDictionary()) return;
        QPDFObjectHandle mask = gs.getKey("/SMask");
        if (mask.isDictionary() && mask.getKey("/G").isStream()) out.push_back(mask.getKey("/G"));
    });
    // For a Type 3 font, each glyph procedure is queued, and so is the font dictionary itself when
    // it has resources, so the main loop walks those resources too.
    streamsOf("/Font", [&](QPDFObjectHandle font) {
        if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type3")) return;
        QPDFObjectHandle procs = font.getKey("/CharProcs");
        if (procs.isDictionary())
            for (const std::string& key : procs.getKeys())
                if (procs.getKey(key).isStream()) out.push_back(procs.getKey(key));
        // Glyphs draw with the font's resources.
        if (font.getKey("/Resources").isDictionary()) out.push_back(font);
    });
}

} // namespace

QString decodeLimitMessage(std::int64_t limit) { return DecodeLimitError(limit).message(); }

void DecodeBudget::spend(std::int64_t bytes) {
    // A negative count is refused too. With a limit of 100 and 90 spent, 10 more passes (10 > 10
    // is false) and 11 throws; comparing against _limit - _spent keeps the sum from overflowing.
    if (bytes < 0 || wouldExceed(bytes)) throw DecodeLimitError(_limit);
    _spent += bytes;
}

std::string decodeStreamWithin(QPDFObjectHandle stream, DecodeBudget& budget) {
    std::string data;
    // Whatever the failed attempt counted stays in the budget, and the raw size is then counted as
    // well.
    if (!pipeWithin(stream, budget, &data)) {
        // Filters qpdf cannot undo: the raw bytes, which the file itself bounds.
        data.clear();
        std::shared_ptr<Buffer> raw = stream.getRawStreamData();
        // Counted before copying, so a raw stream past the budget throws before any copy is made.
        budget.spend(std::int64_t(raw->getSize()));
        data.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    }
    return data;
}

void checkPageDecodedSize(QPDFPageObjectHelper page, std::int64_t limit) {
    DecodeBudget budget(limit);
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> pending;
    QPDFObjectHandle pageObject = page.getObjectHandle();
    QPDFObjectHandle contents = pageObject.getKey("/Contents");
    if (contents.isStream()) pending.push_back(contents);
    else if (contents.isArray())
        for (int i = 0; i < contents.getArrayNItems(); ++i)
            if (contents.getArrayItem(i).isStream()) pending.push_back(contents.getArrayItem(i));
    // getAttribute finds /Resources on the page or inherited from a parent node; false asks for no
    // copy.
    collectDrawn(page.getAttribute("/Resources", false), pending);
    // Annotation appearances are drawn (and flattened for print) too.
    QPDFObjectHandle annots = pageObject.getKey("/Annots");
    if (annots.isArray())
        for (int i = 0; i < annots.getArrayNItems(); ++i) {
            // An /AP entry (/N, /R, /D) is either one stream or a dictionary of streams by
            // appearance state; both shapes are queued.
            QPDFObjectHandle ap = annots.getArrayItem(i).isDictionary() ? annots.getArrayItem(i).getKey("/AP")
                                                                         : QPDFObjectHandle::newNull();
            if (!ap.isDictionary()) continue;
            for (const std::string& which : ap.getKeys()) {
                QPDFObjectHandle v = ap.getKey(which);
                if (v.isStream()) pending.push_back(v);
                else if (v.isDictionary())
                    for (const std::string& state : v.getKeys())
                        if (v.getKey(state).isStream()) pending.push_back(v.getKey(state));
            }
        }
    // A stack, handled last-in first-out: resources found while decoding are pushed and handled
    // next, so nesting costs no recursion.
    while (!pending.empty()) {
        QPDFObjectHandle item = pending.back();
        pending.pop_back();
        const QPDFObjGen id = item.getObjGen();
        // Only indirect objects have an identity to remember; direct objects are not tracked.
        if (id.isIndirect() && !seen.insert(id).second) continue;
        if (item.isStream()) {
            pipeWithin(item, budget, nullptr);
            collectDrawn(item.getDict().getKey("/Resources"), pending);
        } else if (item.isDictionary()) {
            collectDrawn(item.getKey("/Resources"), pending); // a Type 3 font's own resources
        }
    }
}

} // namespace vl
