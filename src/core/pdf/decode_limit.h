#pragma once
// A bound on what one page may unpack to. A few hundred kilobytes of
// compressed content can inflate to gigabytes; whatever reads a page's
// content (the print composition, the layers filter, the viewer and the tiled
// screen before they hand a page to the renderer, the command-line tool)
// spends from one budget per page and stops with the same message once it is
// spent, never holding more than the budget.
//
//   checkPageDecodedSize(page);                      // throws DecodeLimitError past 256 MB
//
//   DecodeBudget budget;                             // one per page
//   std::string content = decodeStreamWithin(stream, budget);

#include "core/common/app_exception.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <string>

namespace vl {

// The most one page's content may unpack to: its content streams and the
// forms, patterns, glyph procedures, soft masks and annotation appearances it
// draws (each counted once). Images are not counted: renderers scale them to
// the pixels they draw.
inline constexpr std::int64_t kMaxDecodedPageBytes = std::int64_t(256) * 1024 * 1024;

// The message every consumer shows, "Exception: " added by the usual path.
QString decodeLimitMessage(std::int64_t limit = kMaxDecodedPageBytes);

class DecodeLimitError : public AppException {
public:
    explicit DecodeLimitError(std::int64_t limit)
        : AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message",
                                                   "This page's content unpacks to more than %1 MB, too much to read safely"),
                                 {QString::number(limit / (1024 * 1024))}}) {}
};

class DecodeBudget {
public:
    explicit DecodeBudget(std::int64_t limit = kMaxDecodedPageBytes) : _limit(limit) {}
    // Counts `bytes` more; throws DecodeLimitError once past the limit.
    void spend(std::int64_t bytes);
    // Would `bytes` more pass the limit? (Nothing is counted.)
    bool wouldExceed(std::int64_t bytes) const { return bytes > _limit - _spent; }
    std::int64_t spent() const { return _spent; }
    std::int64_t limit() const { return _limit; }

private:
    std::int64_t _limit;
    std::int64_t _spent = 0;
};

// The decoded data of `stream` (every filter qpdf can undo), stopping with
// DecodeLimitError as soon as the budget is spent. A stream whose filters
// cannot be undone counts and returns its raw bytes.
std::string decodeStreamWithin(QPDFObjectHandle stream, DecodeBudget& budget);

// Unpacks, without keeping, everything `page` draws (content streams and, at
// any depth, forms, tiling patterns, Type 3 glyph procedures, soft masks and
// annotation appearances, each object once) and throws DecodeLimitError as
// soon as the total passes `limit`. Memory stays small whatever the page holds.
void checkPageDecodedSize(QPDFPageObjectHelper page, std::int64_t limit = kMaxDecodedPageBytes);

} // namespace vl
