// Reading a page's content for the sheet content reader, and compressing
// what each sheet carries.
#include "core/pdf/sheet_content.h"

#include "core/pdf/decode_limit.h"

#include <qpdf/Pipeline.hh>

#include <libdeflate.h>

#include <memory>
#include <set>
#include <stdexcept>

namespace vl {

std::optional<std::string> readPageContent(QPDFPageObjectHelper page) {
    DecodeBudget budget;
    std::string content;
    for (QPDFObjectHandle stream : page.getPageContents()) {
        if (!stream.isStream()) return std::nullopt;
        QPDFObjectHandle dict = stream.getDict();
        QPDFObjectHandle filter = dict.getKey("/Filter");
        if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
        const bool plainFlate = filter.isNameAndEquals("/FlateDecode") &&
                                (dict.getKey("/DecodeParms").isNull() ||
                                 (dict.getKey("/DecodeParms").isArray() &&
                                  dict.getKey("/DecodeParms").getArrayNItems() == 1 &&
                                  dict.getKey("/DecodeParms").getArrayItem(0).isNull()));
        bool done = false;
        if (plainFlate) {
            // The common case, inflated several times faster than through qpdf's pipeline.
            struct Decompressor {
                libdeflate_decompressor* d = libdeflate_alloc_decompressor();
                ~Decompressor() { libdeflate_free_decompressor(d); }
            };
            thread_local Decompressor decompressor;
            // The raw bytes through a pipeline into room of the stated length:
            // several times faster than qpdf's own buffer of them.
            struct Sink : Pipeline {
                std::string& data;
                explicit Sink(std::string& d) : Pipeline("raw content", nullptr), data(d) {}
                void write(unsigned char const* bytes, size_t n) override {
                    data.append(reinterpret_cast<const char*>(bytes), n);
                }
                void finish() override {}
            };
            std::string raw;
            QPDFObjectHandle length = dict.getKey("/Length");
            if (length.isInteger() && length.getIntValue() > 0 && length.getIntValue() < (std::int64_t(1) << 31))
                raw.reserve(size_t(length.getIntValue()));
            Sink sink(raw);
            // (Its answer says whether anything was decoded: nothing is asked to be.)
            stream.pipeStreamData(&sink, 0, qpdf_dl_none);
            const std::int64_t room = budget.limit() - budget.spent();
            std::int64_t size =
                std::min<std::int64_t>(room, std::max<std::int64_t>(1 << 16, std::int64_t(raw.size()) * 3));
            while (decompressor.d && size > 0) {
                const size_t at = content.size();
                content.resize(at + size_t(size));
                size_t got = 0;
                const libdeflate_result r = libdeflate_zlib_decompress(decompressor.d, raw.data(), raw.size(),
                                                                       content.data() + at, size_t(size), &got);
                if (r == LIBDEFLATE_SUCCESS) {
                    content.resize(at + got);
                    budget.spend(std::int64_t(got));
                    done = true;
                    break;
                }
                content.resize(at);
                if (r != LIBDEFLATE_INSUFFICIENT_SPACE || size >= room) break;
                size = std::min(room, size * 2);
            }
        }
        // Damaged data is left to the renderers as it is.
        if (plainFlate && !done) return std::nullopt;
        if (!done) {
            // Other filters through qpdf, when it can undo every one of them.
            static const std::set<std::string> kUndone = {"/FlateDecode",    "/Fl",  "/LZWDecode", "/LZW",
                                                          "/ASCII85Decode",  "/A85", "/ASCIIHexDecode",
                                                          "/AHx",            "/RunLengthDecode", "/RL"};
            QPDFObjectHandle filters = dict.getKey("/Filter");
            std::vector<QPDFObjectHandle> names;
            if (filters.isName()) names.push_back(filters);
            else if (filters.isArray()) names = filters.getArrayAsVector();
            else if (!filters.isNull()) return std::nullopt;
            for (QPDFObjectHandle name : names)
                if (!name.isName() || !kUndone.count(name.getName())) return std::nullopt;
            content += decodeStreamWithin(stream, budget);
        }
        content += '\n';
    }
    return content;
}

std::string deflateContent(const std::string& content) {
    // The fastest level: some 7 % more bytes than zlib's default in a small part of its time.
    struct Compressor {
        libdeflate_compressor* c = libdeflate_alloc_compressor(1);
        std::unique_ptr<char[]> room; // reused: no fresh memory for every sheet
        size_t roomSize = 0;
        ~Compressor() { libdeflate_free_compressor(c); }
    };
    thread_local Compressor compressor;
    if (!compressor.c) throw std::bad_alloc();
    const size_t bound = libdeflate_zlib_compress_bound(compressor.c, content.size());
    if (bound > compressor.roomSize) {
        compressor.room.reset(new char[bound]);
        compressor.roomSize = bound;
    }
    const size_t n =
        libdeflate_zlib_compress(compressor.c, content.data(), content.size(), compressor.room.get(), bound);
    if (n == 0) throw std::runtime_error("content could not be compressed");
    return std::string(compressor.room.get(), n);
}

} // namespace vl
