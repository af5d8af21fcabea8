#pragma once
// What of a page can show on one sheet. A page's content is read once into
// pieces: state changes (colours, line styles, q/Q, cm, clips, marked content,
// BT/ET, text state), which every sheet keeps, and drawn objects (painted
// paths, runs of text, images, inline images, forms by their /BBox and
// /Matrix), each with bounds in the content's user space. A sheet then carries
// only the objects whose bounds reach its window, so whoever rasterises the
// sheet reads its own content, not the whole page's. Nothing that shows on the
// sheet changes: objects wholly outside the window draw nothing inside it.
//
//   SheetContent content = SheetContent::read(decoded, pageResources);
//   std::string part = content.within(window);   // window in the content's user space
//
// Bounds are conservative. An object is kept on every sheet whenever its
// bounds are unsure: a path that also clips, shadings (`sh`), text in a
// clipping mode or in a font whose widths and /FontBBox are not known (Type 3
// fonts included), a form without a /BBox, an operator with operands it does
// not expect, a transformation that cannot be read. Stroke width, line joins
// (the miter limit) and square caps widen a stroked path's bounds, and every
// bound gets a little slack for renderers that draw hairlines a device pixel
// wide. Content that cannot be read (a token no reader would accept, an
// inline image without its end) is kept whole.
//
// The reader is a plain scanner over the decoded bytes rather than qpdf's
// tokenizer: it runs over the whole content of a page for every print of tiles
// and of an area, and qpdf's tokenizer alone takes longer than qpdf copying the
// page. Inline images are still delimited by qpdf's own reading.

#include "core/pdf/page_geometry.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl {

class SheetContent {
public:
    // Reads decoded content drawn with `resources` (fonts, XObjects and
    // graphics states are looked up there).
    static SheetContent read(std::string content, QPDFObjectHandle resources);

    // False when the content could not be read: within() then returns it whole.
    bool readable() const { return _readable; }
    // The bounds of each drawn object that can be left out, in content order.
    const std::vector<PdfBox>& objects() const { return _objects; }
    const std::string& content() const { return _content; }

    // The content with every object whose bounds lie wholly outside `window`
    // left out (a text operator that also moves to the next line leaves that
    // move). `leftOut`, when given, is set to the number of objects left out.
    std::string within(const PdfBox& window, int* leftOut = nullptr) const;

private:
    struct Piece {
        std::size_t end = 0;      // the piece runs from the previous piece's end to here
        std::int32_t object = -1; // index into _objects; -1 is kept on every sheet
        std::int32_t replacement = -1; // index into _replacements, written when left out
    };
    std::string _content;
    std::vector<Piece> _pieces;
    std::vector<PdfBox> _objects;
    std::vector<std::string> _replacements;
    bool _readable = false;

    friend class SheetContentReader;
};

// Slack added round every object's bounds (points of the content's user space):
// renderers draw a zero-width line a device pixel wide and snap strokes to
// pixels, 2 pt at 36 dpi.
inline constexpr double kSheetContentSlack = 3.0;

// All of a page's content streams, decoded and joined, within the page's
// unpacking bound (throws DecodeLimitError past it); none when a stream is missing.
std::optional<std::string> readPageContent(QPDFPageObjectHelper page);

// A stream's content compressed for a PDF (/FlateDecode), quickly: content cut
// for sheets is written once per sheet, so speed matters more than the last bytes.
std::string deflateContent(const std::string& content);

} // namespace vl
