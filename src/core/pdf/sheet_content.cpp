// Kept whole past 600 lines: the reader is one state machine (graphics, path
// and text state shared by every operator); its lexing (sheet_content_scan)
// and its reading of resources (sheet_content_resources) live beside it.
#include "core/pdf/sheet_content.h"

#include "core/pdf/sheet_content_resources.h"
#include "core/pdf/sheet_content_scan.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string_view>

namespace vl {

using namespace sheet_detail;

// Reads content once, cutting it into pieces (see sheet_content.h).
class SheetContentReader {
public:
    // Holds a reference to the content string that `out` owns, so the views that operands keep
    // into `_c` stay valid as long as that string is not changed. The three resource
    // subdictionaries are fetched once. When `resources` is not a dictionary they stay null
    // handles, and each later lookup checks isDictionary and treats them as missing.
    SheetContentReader(SheetContent& out, QPDFObjectHandle resources) : _out(out), _c(out._content) {
        if (resources.isDictionary()) {
            _fonts = resources.getKey("/Font");
            _xobjects = resources.getKey("/XObject");
            _states = resources.getKey("/ExtGState");
        }
    }

    // Makes a single pass over the bytes. Each token either becomes an operand or, as a bare word,
    // an operator that `operate` consumes. '<<' and '>>' are pushed as Other operands, so a
    // dictionary counts as operands rather than as structure. Any lexing or operator failure
    // returns false, and `read` then discards every piece.
    bool run() {
        const size_t n = _c.size();
        while (true) {
            skipSpace();
            if (_pos >= n) break;
            const char ch = _c[_pos];
            if (ch == '(') {
                if (!literalString()) return false;
            } else if (ch == '<') {
                // A second '<' marks a dictionary opening, not a hex string.
                if (_pos + 1 < n && _c[_pos + 1] == '<') {
                    _pos += 2;
                    push(Operand::Other);
                } else if (!hexString()) {
                    return false;
                }
            } else if (ch == '>') {
                // A lone '>' outside a hex string is malformed, and the whole read fails.
                if (_pos + 1 >= n || _c[_pos + 1] != '>') return false;
                _pos += 2;
                push(Operand::Other);
            } else if (ch == '[') {
                ++_pos;
                push(Operand::ArrayOpen);
            } else if (ch == ']') {
                ++_pos;
                push(Operand::ArrayClose);
            } else if (ch == '/') {
                // The name's text leaves out the slash and is a view into `_c`, not a copy.
                const size_t start = ++_pos;
                while (_pos < n && !isSpace(_c[_pos]) && !isDelimiter(_c[_pos])) ++_pos;
                push(Operand::Name, 0, std::string_view(_c).substr(start, _pos - start));
            } else if (isDelimiter(ch)) {
                return false; // ')' '{' '}' out of place
            } else {
                const size_t start = _pos;
                while (_pos < n && !isSpace(_c[_pos]) && !isDelimiter(_c[_pos])) ++_pos;
                const std::string_view word = std::string_view(_c).substr(start, _pos - start);
                // `word` has at least one byte, because the byte at `start` is neither white space
                // nor a delimiter.
                const char first = word[0];
                // A leading digit, sign or dot means a number, for example "-3" or ".5". A number
                // that does not parse fails the whole read rather than being kept as an unknown
                // operand.
                if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.') {
                    double v;
                    if (!parseNumber(word, v)) return false;
                    push(Operand::Number, v);
                } else if (word == "true" || word == "false" || word == "null") {
                    push(Operand::Other);
                } else if (!operate(opOf(word))) {
                    return false;
                }
            }
        }
        // Trailing operands, or a path never painted.
        close(n, -1);
        return true;
    }

private:
    // Decoded strings need their own storage, so a String operand holds an index into `_strings`.
    // The index stays valid when that vector grows.
    struct Operand {
        enum Kind { Number, Name, String, ArrayOpen, ArrayClose, Other } kind;
        double number = 0;
        std::string_view text; // a name without its slash
        int string = -1;       // index into _strings
    };
    // Graphics and text state that q saves and Q restores. Each Known flag turns false when an
    // operator gave unusable operands. From then on, every bound that depends on that part is not
    // computed, and the piece is kept everywhere.
    struct State {
        Affine ctm;
        bool ctmKnown = true;
        double lineWidth = 1, miterLimit = 10;
        int cap = 0, join = 0;
        bool strokeKnown = true;
        // Text state.
        std::string font;
        bool fontSet = false;
        double fontSize = 0, charSpacing = 0, wordSpacing = 0, scale = 1, leading = 0, rise = 0;
        int mode = 0;
        bool textStateKnown = true;
    };

    // A comment runs to the end of its line. The line break itself is then skipped as white space
    // on the next turn of the loop.
    void skipSpace() {
        const size_t n = _c.size();
        while (_pos < n) {
            const char ch = _c[_pos];
            if (isSpace(ch)) ++_pos;
            else if (ch == '%') {
                while (_pos < n && _c[_pos] != '\n' && _c[_pos] != '\r') ++_pos;
            } else break;
        }
    }

    void push(Operand::Kind kind, double number = 0, std::string_view text = {}, int string = -1) {
        _operands.push_back({kind, number, text, string});
    }

    // Stores the decoded bytes and pushes a String operand that refers to them by index.
    bool literalString() {
        std::string s;
        if (!readLiteralString(_c, _pos, s)) return false;
        _strings.push_back(std::move(s));
        push(Operand::String, 0, {}, int(_strings.size()) - 1);
        return true;
    }

    bool hexString() {
        std::string s;
        if (!readHexString(_c, _pos, s)) return false;
        _strings.push_back(std::move(s));
        push(Operand::String, 0, {}, int(_strings.size()) - 1);
        return true;
    }

    // Exactly `count` numbers as operands.
    bool numbers(int count, double* out) const {
        if (int(_operands.size()) != count) return false;
        for (int i = 0; i < count; ++i) {
            if (_operands[size_t(i)].kind != Operand::Number) return false;
            out[i] = _operands[size_t(i)].number;
        }
        return true;
    }

    // Ends a piece at `end`: kept everywhere (object -1) or an object.
    void close(size_t end, int object, int replacement = -1) {
        _pathOpen = false;
        if (_keepNext) {
            object = replacement = -1;
            _keepNext = false;
        }
        std::vector<SheetContent::Piece>& pieces = _out._pieces;
        if (object < 0 && replacement < 0 && !pieces.empty() && pieces.back().object < 0 &&
            pieces.back().replacement < 0) {
            pieces.back().end = end;
            return;
        }
        if (end == (pieces.empty() ? 0 : pieces.back().end) && object < 0) return;
        pieces.push_back({end, std::int32_t(object), std::int32_t(replacement)});
    }

    // A new object with these bounds, or -1 (kept everywhere) when they are not usable.
    int object(const PdfBox& b) {
        if (!finiteBox(b)) return -1;
        _out._objects.push_back({b.llx - kSheetContentSlack, b.lly - kSheetContentSlack,
                                 b.urx + kSheetContentSlack, b.ury + kSheetContentSlack});
        return int(_out._objects.size()) - 1;
    }

    // Grows an object's bounds (a text run shown in several operators).
    void grow(int index, const PdfBox& b) {
        PdfBox& o = _out._objects[size_t(index)];
        o.llx = std::min(o.llx, b.llx - kSheetContentSlack);
        o.lly = std::min(o.lly, b.lly - kSheetContentSlack);
        o.urx = std::max(o.urx, b.urx + kSheetContentSlack);
        o.ury = std::max(o.ury, b.ury + kSheetContentSlack);
    }

    // The text is written in place of a dropped piece, so that state the piece changes (for
    // example the move of T*) survives the cut.
    int replacement(std::string text) {
        _out._replacements.push_back(std::move(text));
        return int(_out._replacements.size()) - 1;
    }

    // How far a stroke reaches past its path: half the width, more where a
    // miter join (at most the miter limit) or a square cap can reach further.
    // A path of single segments has no joins; a rectangle's are right angles.
    double strokeRadius(bool joins, bool rectangleJoins) const {
        double factor = 1;
        const double miter = std::max(_gs.miterLimit, 1.0);
        if (_gs.join == 0 && joins) factor = miter;
        else if (_gs.join == 0 && rectangleJoins) factor = std::min(miter, std::sqrt(2.0));
        if (_gs.cap == 2) factor = std::max(factor, std::sqrt(2.0));
        return std::fabs(_gs.lineWidth) / 2 * factor;
    }

    // The second segment of a subpath creates a join. `m`, `re` and `h` reset the count.
    void segmentTo(double x, double y) {
        _path.add(x, y);
        _current = {x, y};
        if (++_segments > 1) _joins = true;
    }

    // The extremes of a cubic curve (from v[0..1] through v[0..5]'s control
    // points to v[4..5], the current point first) rather than its control points' hull.
    void addCubic(const double* v) {
        const double px[4] = {_current.x, v[0], v[2], v[4]}, py[4] = {_current.y, v[1], v[3], v[5]};
        auto at = [](const double* p, double t) {
            const double u = 1 - t;
            return u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] + t * t * t * p[3];
        };
        for (const double* p : {px, py}) {
            // Where the derivative (divided by 3) vanishes: a t² + b t + c = 0.
            const double a = -p[0] + 3 * p[1] - 3 * p[2] + p[3], b = 2 * (p[0] - 2 * p[1] + p[2]), c = p[1] - p[0];
            double roots[2];
            int count = 0;
            if (std::fabs(a) < 1e-12) {
                if (std::fabs(b) > 1e-12) roots[count++] = -c / b;
            } else {
                const double d = b * b - 4 * a * c;
                if (d >= 0) {
                    roots[count++] = (-b + std::sqrt(d)) / (2 * a);
                    roots[count++] = (-b - std::sqrt(d)) / (2 * a);
                }
            }
            for (int i = 0; i < count; ++i)
                if (roots[i] > 0 && roots[i] < 1) _path.add(at(px, roots[i]), at(py, roots[i]));
        }
    }

    // Fonts are cached by resource name, including missing ones, which readFont receives as a null
    // handle. The returned reference stays valid because inserting into a std::map moves no
    // element.
    const FontMetrics& font() {
        auto it = _fontCache.find(_gs.font);
        if (it == _fontCache.end()) {
            QPDFObjectHandle f = _fonts.isDictionary() ? _fonts.getKey("/" + _gs.font) : QPDFObjectHandle::newNull();
            it = _fontCache.emplace(_gs.font, readFont(f)).first;
        }
        return it->second;
    }

    // Caches XObject information by name, the same way `font` caches fonts, so each name is read
    // at most once per content.
    const XObjectInfo& xobject(std::string_view name) {
        const std::string key(name);
        auto it = _xobjectCache.find(key);
        if (it == _xobjectCache.end()) {
            QPDFObjectHandle x = _xobjects.isDictionary() ? _xobjects.getKey("/" + key) : QPDFObjectHandle::newNull();
            it = _xobjectCache.emplace(key, readXObject(x)).first;
        }
        return it->second;
    }

    // `numberOf` clears `ok` for a value it cannot read. One bad value among /LW, /ML, /LC and /LJ
    // makes the whole stroke state unknown, even though the values are still assigned.
    void setState(std::string_view name) {
        QPDFObjectHandle gs = _states.isDictionary() ? _states.getKey("/" + std::string(name))
                                                     : QPDFObjectHandle::newNull();
        if (!gs.isDictionary()) return; // renderers skip a missing state
        bool ok = true;
        if (gs.hasKey("/LW")) _gs.lineWidth = numberOf(gs.getKey("/LW"), ok);
        if (gs.hasKey("/ML")) _gs.miterLimit = numberOf(gs.getKey("/ML"), ok);
        if (gs.hasKey("/LC")) _gs.cap = int(numberOf(gs.getKey("/LC"), ok));
        if (gs.hasKey("/LJ")) _gs.join = int(numberOf(gs.getKey("/LJ"), ok));
        if (!ok) _gs.strokeKnown = false;
        // A font set by a graphics state is not looked up.
        if (gs.hasKey("/Font")) _gs.textStateKnown = false;
    }

    // Bounds of showing the strings of the operands (with TJ's adjustments),
    // advancing the text matrix; false when they cannot be told.
    bool showBounds(PdfBox& bounds) {
        if (!_inText || !_textKnown || !_gs.textStateKnown || !_gs.fontSet || !_gs.ctmKnown) return false;
        // Clipping modes add to the clip: what follows depends on them.
        if (_gs.mode >= 4) return false;
        const FontMetrics& m = font();
        if (!m.known) return false;
        const double size = _gs.fontSize, h = _gs.scale;
        Extent glyphs; // text space, relative to the text matrix at the start
        double lo = 0, hi = 0;
        bool exact = true;
        auto glyph = [&](int code, bool space) {
            // The glyph's box anywhere between the lowest and highest origin.
            for (double x : {lo, hi})
                for (double gx : {m.box.x0, m.box.x1})
                    for (double gy : {m.box.y0, m.box.y1})
                        glyphs.add(x + gx / 1000 * size * h, _gs.rise + gy / 1000 * size);
            // Word spacing applies only to byte 32 of single-byte strings, never to two-byte
            // codes.
            const double extra = _gs.charSpacing + (space ? _gs.wordSpacing : 0);
            const double a = (m.twoByte ? m.minWidth : m.width(code)) / 1000 * size;
            const double b = (m.twoByte ? m.maxWidth : m.width(code)) / 1000 * size;
            const double da = (a + extra) * h, db = (b + extra) * h;
            lo += std::min(da, db);
            hi += std::max(da, db);
            if (da != db) exact = false;
        };
        auto show = [&](const std::string& s) {
            if (m.twoByte) {
                for (size_t i = 0; i + 1 < s.size(); i += 2)
                    glyph((static_cast<unsigned char>(s[i]) << 8) | static_cast<unsigned char>(s[i + 1]), false);
            } else {
                for (unsigned char ch : s) glyph(ch, ch == 32);
            }
        };
        bool any = false;
        for (const Operand& o : _operands) {
            if (o.kind == Operand::String) {
                show(_strings[size_t(o.string)]);
                any = true;
            } else if (o.kind == Operand::Number) {
                const double d = -o.number / 1000 * size * h;
                lo += d;
                hi += d;
            }
        }
        // An operator that shows nothing still gets a point at its origin, so its bounds exist.
        if (!any && glyphs.empty()) glyphs.add(0, _gs.rise);
        // Renderers may draw a substitute whose outlines pass the box: a quarter em more.
        const double pad = std::fabs(size) * std::max(1.0, std::fabs(h)) / 4;
        Extent padded = glyphs;
        padded.add(glyphs.x0 - pad, glyphs.y0 - pad);
        padded.add(glyphs.x1 + pad, glyphs.y1 + pad);
        // Text space -> user space (where a stroke's width counts) -> the content's space.
        const PdfBox user = padded.mapped(_tm, 0);
        Extent userExtent;
        userExtent.add(user.llx, user.lly);
        userExtent.add(user.urx, user.ury);
        const bool stroked = _gs.mode == 1 || _gs.mode == 2;
        if (stroked && !_gs.strokeKnown) return false;
        bounds = userExtent.mapped(_gs.ctm, stroked ? strokeRadius(true, false) : 0);
        // The text matrix moves on; where to is known only for exact widths.
        _tm = Affine::translate(lo, 0).then(_tm);
        if (!exact) _textKnown = false;
        return finiteBox(bounds);
    }

    // Text shown by one operator: part of the run it continues, or a new one.
    void showText(size_t end, int replacementIndex) {
        PdfBox b;
        const bool known = showBounds(b);
        if (!known) {
            // A run with one unsure part is kept whole.
            if (_run >= 0) _unsureRuns.push_back(_run);
            _run = -2;
            close(end, -1);
            return;
        }
        // Once a run is kept whole, its later pieces in the same line are kept as well.
        if (_run == -2) {
            close(end, -1);
            return;
        }
        if (_run >= 0) {
            grow(_run, b);
        } else {
            _run = object(b);
            if (_run < 0) {
                _run = -2;
                close(end, -1);
                return;
            }
        }
        close(end, _run, replacementIndex);
    }

    // `end` is just past the operator word. Each piece therefore ends after an operator and takes
    // in its operands, along with any kept operators before it that merged with it.
    bool operate(Op op) {
        const size_t end = _pos;
        const bool pathOp = op == Op::m || op == Op::l || op == Op::c || op == Op::v || op == Op::y || op == Op::re ||
                            op == Op::h;
        // Once an operator other than construction, clip or paint breaks into a path, that path is
        // abandoned. The next piece is forced kept, and `_strayPath` marks the following path as
        // bad.
        if (_pathOpen && !pathOp && op != Op::W && op != Op::Wstar && !isPaint(op)) {
            // Something else inside a path: no reader agrees on it; kept.
            _pathOpen = false;
            _keepNext = true;
            _strayPath = true;
        }
        if (pathOp) {
            // The first construction operator after a paint starts a new path and clears all the
            // path flags.
            if (!_pathOpen) {
                _pathOpen = true;
                _path = Extent();
                _pathBad = _strayPath;
                _pathClip = false;
                _strayPath = false;
                _hasCurrent = false;
                _joins = _rectangleJoins = false;
            }
            double v[6];
            if (op == Op::m) {
                if (numbers(2, v)) {
                    _path.add(v[0], v[1]);
                    _current = _start = {v[0], v[1]};
                    _segments = 0;
                    _hasCurrent = true;
                } else {
                    _pathBad = true;
                }
            } else if (op == Op::re) {
                if (numbers(4, v)) {
                    _path.add(v[0], v[1]);
                    _path.add(v[0] + v[2], v[1] + v[3]);
                    _current = _start = {v[0], v[1]};
                    _segments = 0;
                    _hasCurrent = true;
                    _rectangleJoins = true;
                } else {
                    _pathBad = true;
                }
            } else if (!_hasCurrent) {
                _pathBad = true; // a segment needs a point to start from
            } else if (op == Op::l) {
                if (numbers(2, v)) segmentTo(v[0], v[1]);
                else _pathBad = true;
            } else if (op == Op::c || op == Op::v || op == Op::y) {
                if (op == Op::c ? numbers(6, v) : numbers(4, v)) {
                    // copy_backward turns the operands x2 y2 x3 y3 into [cur.x, cur.y, x2, y2, x3,
                    // y3].
                    if (op == Op::v) {
                        // The current point is the first control point.
                        std::copy_backward(v, v + 4, v + 6);
                        v[0] = _current.x;
                        v[1] = _current.y;
                    } else if (op == Op::y) {
                        // The end is the second control point.
                        v[4] = v[2];
                        v[5] = v[3];
                    }
                    addCubic(v);
                    segmentTo(v[4], v[5]);
                } else {
                    _pathBad = true;
                }
            } else { // h
                // Closing after at least one segment adds a closing segment and with it joins.
                // Operands given to h make the path bad.
                if (!_operands.empty()) _pathBad = true;
                if (_segments > 0) _joins = true;
                _current = _start;
                _segments = 0;
            }
            _operands.clear();
            return true;
        }
        // A clip bounds what is drawn later, not itself, so a path that clips is never given an
        // object and its paint piece is kept.
        if (op == Op::W || op == Op::Wstar) {
            _pathClip = true;
            _operands.clear();
            return true;
        }
        // n paints nothing and only ends the path, so it is kept everywhere. Every operator here
        // except f, F, f* and n strokes. Leftover operands, a clip, a bad or empty path, or an
        // unknown CTM or stroke state all leave the index at -1.
        if (isPaint(op)) {
            const bool stroke = op != Op::f && op != Op::F && op != Op::fstar && op != Op::n;
            int index = -1;
            if (_pathOpen && op != Op::n && !_pathClip && !_pathBad && !_path.empty() && _operands.empty() &&
                _gs.ctmKnown && (!stroke || _gs.strokeKnown))
                index = object(_path.mapped(_gs.ctm, stroke ? strokeRadius(_joins, _rectangleJoins) : 0));
            close(end, index);
            _operands.clear();
            return true;
        }
        double v[6];
        // A Q with nothing saved is ignored, so the state stays as it is.
        if (op == Op::q) {
            _stack.push_back(_gs);
        } else if (op == Op::Q) {
            if (!_stack.empty()) {
                _gs = _stack.back();
                _stack.pop_back();
            }
        } else if (op == Op::cm) {
            if (numbers(6, v) && finiteMatrix({v[0], v[1], v[2], v[3], v[4], v[5]}))
                _gs.ctm = Affine{v[0], v[1], v[2], v[3], v[4], v[5]}.then(_gs.ctm);
            else _gs.ctmKnown = false;
        } else if (op == Op::w) {
            if (numbers(1, v)) _gs.lineWidth = v[0];
            else _gs.strokeKnown = false;
        } else if (op == Op::J) {
            if (numbers(1, v)) _gs.cap = int(v[0]);
            else _gs.strokeKnown = false;
        } else if (op == Op::j) {
            if (numbers(1, v)) _gs.join = int(v[0]);
            else _gs.strokeKnown = false;
        } else if (op == Op::M) {
            if (numbers(1, v)) _gs.miterLimit = v[0];
            else _gs.strokeKnown = false;
        } else if (op == Op::gs) {
            // Anything but a single name makes both the stroke state and the text state unknown.
            if (_operands.size() == 1 && _operands[0].kind == Operand::Name) setState(_operands[0].text);
            else _gs.strokeKnown = _gs.textStateKnown = false;
        } else if (op == Op::BT) {
            _tm = _tlm = Affine{};
            _textKnown = true;
            _inText = true;
            _run = -1;
        } else if (op == Op::ET) {
            _inText = false;
            _run = -1;
        } else if (op == Op::Td || op == Op::TD) {
            if (numbers(2, v)) {
                _tlm = Affine::translate(v[0], v[1]).then(_tlm);
                _tm = _tlm;
                if (op == Op::TD) _gs.leading = -v[1];
            } else {
                _textKnown = false;
            }
            _run = -1;
        } else if (op == Op::Tm) {
            if (numbers(6, v) && finiteMatrix({v[0], v[1], v[2], v[3], v[4], v[5]})) {
                _tm = _tlm = Affine{v[0], v[1], v[2], v[3], v[4], v[5]};
                _textKnown = true;
            } else {
                _textKnown = false;
            }
            _run = -1;
        } else if (op == Op::Tstar) {
            nextLine();
        } else if (op == Op::Tf) {
            if (_operands.size() == 2 && _operands[0].kind == Operand::Name &&
                _operands[1].kind == Operand::Number) {
                _gs.font = std::string(_operands[0].text);
                _gs.fontSize = _operands[1].number;
                _gs.fontSet = true;
            } else {
                _gs.textStateKnown = false;
            }
        } else if (op == Op::Tc || op == Op::Tw || op == Op::Tz || op == Op::TL || op == Op::Ts) {
            if (!numbers(1, v)) _gs.textStateKnown = false;
            else if (op == Op::Tc) _gs.charSpacing = v[0];
            else if (op == Op::Tw) _gs.wordSpacing = v[0];
            else if (op == Op::Tz) _gs.scale = v[0] / 100;
            else if (op == Op::TL) _gs.leading = v[0];
            else _gs.rise = v[0];
        } else if (op == Op::Tr) {
            if (numbers(1, v)) _gs.mode = int(v[0]);
            else _gs.mode = 7; // unknown: as if clipping
        } else if (op == Op::Tj || op == Op::TJ) {
            // A malformed Tj or TJ leaves the text position unknown until BT or Tm, so later shows
            // are kept too.
            const bool ok = op == Op::Tj ? _operands.size() == 1 && _operands[0].kind == Operand::String
                                       : _operands.size() >= 2 && _operands.front().kind == Operand::ArrayOpen &&
                                             _operands.back().kind == Operand::ArrayClose;
            if (!ok) _textKnown = false;
            showText(end, -1);
            _operands.clear();
            return true;
        } else if (op == Op::quote || op == Op::doubleQuote) {
            // Next line, then show; left out, the move to the next line stays.
            int rep = -1;
            if (op == Op::quote) {
                rep = replacement("T*");
            } else if (_operands.size() == 3 && _operands[0].kind == Operand::Number &&
                       _operands[1].kind == Operand::Number && _operands[2].kind == Operand::String) {
                rep = replacement(pdfNumber(_operands[0].number) + " Tw " + pdfNumber(_operands[1].number) +
                                  " Tc T*");
                _gs.wordSpacing = _operands[0].number;
                _gs.charSpacing = _operands[1].number;
                // Only the string is shown.
                _operands.erase(_operands.begin(), _operands.begin() + 2);
            }
            // The line moves before anything is shown, using the current leading. This also ends
            // the run.
            nextLine();
            // A malformed double quote has no replacement. Its piece is kept, and the text
            // position becomes unknown.
            if (rep < 0) {
                _textKnown = false;
                close(end, -1);
            } else {
                if (_operands.size() != 1 || _operands[0].kind != Operand::String) _textKnown = false;
                showText(end, rep);
            }
            _operands.clear();
            return true;
        } else if (op == Op::Do) {
            // An image fills the unit square mapped by the CTM. A form maps its box through its
            // own matrix and then the CTM. Any other kind, a missing name or an unknown CTM keeps
            // the piece.
            int index = -1;
            if (_operands.size() == 1 && _operands[0].kind == Operand::Name && _gs.ctmKnown) {
                const XObjectInfo& x = xobject(_operands[0].text);
                Extent unit;
                unit.add(0, 0);
                unit.add(1, 1);
                if (x.kind == XObjectKind::Image) index = object(unit.mapped(_gs.ctm, 0));
                else if (x.kind == XObjectKind::Form) index = object(x.box.mapped(x.matrix.then(_gs.ctm), 0));
            }
            close(end, index);
            _operands.clear();
            return true;
        } else if (op == Op::BI) {
            // The image dictionary's keys and values between BI and ID are pushed as operands and
            // dropped once the image has been read.
            _inlineStart = true;
            _operands.clear();
            return true;
        } else if (op == Op::ID) {
            return inlineImage();
        }
        // Every other operator changes state or paints what cannot be bounded (sh).
        close(end, -1);
        _operands.clear();
        return true;
    }

    static bool isPaint(Op op) {
        return op == Op::S || op == Op::s || op == Op::f || op == Op::F || op == Op::fstar || op == Op::B || op == Op::Bstar ||
               op == Op::b || op == Op::bstar || op == Op::n;
    }

    // T*, ' and " all come here. Each moves down by the leading from the line start and ends the
    // run.
    void nextLine() {
        _tlm = Affine::translate(0, -_gs.leading).then(_tlm);
        _tm = _tlm;
        _run = -1;
    }

    // BI … ID data EI, delimited by qpdf's own reading of the data.
    bool inlineImage() {
        if (!_inlineStart) return false;
        _inlineStart = false;
        if (!_input) {
            _buffer = std::make_unique<Buffer>(reinterpret_cast<unsigned char*>(const_cast<char*>(_c.data())),
                                               _c.size());
            _input = std::make_shared<BufferInputSource>("content", _buffer.get());
        }
        if (_pos >= _c.size()) return false;
        _input->seek(qpdf_offset_t(_pos + 1), SEEK_SET); // one white-space byte after ID
        QPDFTokenizer tokenizer;
        tokenizer.allowEOF();
        tokenizer.expectInlineImage(_input);
        const QPDFTokenizer::Token image = tokenizer.readToken(_input, "content", true);
        if (image.getType() != QPDFTokenizer::tt_inline_image) return false;
        _pos = size_t(_input->tell());
        int index = -1;
        if (_gs.ctmKnown) {
            Extent unit;
            unit.add(0, 0);
            unit.add(1, 1);
            index = object(unit.mapped(_gs.ctm, 0));
        }
        close(_pos, index);
        _operands.clear();
        return true;
    }

    SheetContent& _out;
    const std::string& _c;
    size_t _pos = 0;
    QPDFObjectHandle _fonts, _xobjects, _states;
    // These caches are keyed by resource name without its slash.
    std::map<std::string, FontMetrics> _fontCache;
    std::map<std::string, XObjectInfo> _xobjectCache;
    // Operands gather until an operator uses them. Every handled operator clears them, so stray
    // operands never carry over.
    std::vector<Operand> _operands;
    std::vector<std::string> _strings;
    State _gs;
    std::vector<State> _stack;
    // The path being built.
    bool _pathOpen = false, _pathBad = false, _pathClip = false;
    Extent _path;
    struct Point {
        double x = 0, y = 0;
    };
    Point _current, _start;
    bool _hasCurrent = false;
    int _segments = 0; // of the current subpath
    bool _joins = false, _rectangleJoins = false;
    // Text object.
    Affine _tm, _tlm;
    bool _textKnown = true;
    // -1 means the next show starts a new object. -2 means every show is kept until a positioning
    // operator, BT or ET.
    int _run = -1; // the object of the run being shown; -1 none, -2 a run kept whole
    std::vector<int> _unsureRuns;
    bool _inText = false;
    bool _keepNext = false; // the next piece holds something unread: kept
    bool _strayPath = false; // the path after one interrupted is kept too
    bool _inlineStart = false;
    std::unique_ptr<Buffer> _buffer;
    std::shared_ptr<InputSource> _input;

public:
    // Runs whose later part turned out unsure are kept whole.
    void keepUnsureRuns() {
        if (_unsureRuns.empty()) return;
        const double inf = std::numeric_limits<double>::infinity();
        for (int run : _unsureRuns) _out._objects[size_t(run)] = {-inf, -inf, inf, inf};
    }
};

// Example: 4800 bytes of content reserve room for 116 pieces and 116 objects. Exceptions from
// reading resources end the read as unreadable. Then `within` returns the whole content.
SheetContent SheetContent::read(std::string content, QPDFObjectHandle resources) {
    SheetContent result;
    result._content = std::move(content);
    // Room for a drawing's usual density (some 60 bytes an object), so the lists never move.
    result._pieces.reserve(result._content.size() / 48 + 16);
    result._objects.reserve(result._content.size() / 48 + 16);
    SheetContentReader reader(result, resources);
    bool ok = false;
    try {
        ok = reader.run();
    } catch (const std::exception&) {
        ok = false; // a damaged resource: read as unreadable
    }
    // Runs are settled only after a successful read. On failure, all three lists are emptied.
    if (ok) reader.keepUnsureRuns();
    if (!ok) {
        result._pieces.clear();
        result._objects.clear();
        result._replacements.clear();
    }
    result._readable = ok;
    return result;
}

// Copies the content without the pieces whose object's box misses `window`. Each dropped piece is
// replaced by a newline and its replacement, when it has one. `leftOut` counts distinct objects
// dropped. An unreadable content comes back whole with a count of 0. The overlap test is
// inclusive, so a box whose llx equals the window's urx is kept.
std::string SheetContent::within(const PdfBox& window, int* leftOut) const {
    if (leftOut) *leftOut = 0;
    if (!_readable) return _content;
    auto keeps = [&](const Piece& piece) {
        if (piece.object < 0) return true;
        const PdfBox& b = _objects[size_t(piece.object)];
        return b.urx >= window.llx && b.llx <= window.urx && b.ury >= window.lly && b.lly <= window.ury;
    };
    // The exact size first: no growing (fresh memory is dear on a loaded machine).
    size_t size = 0, from = 0;
    // The first pass measures exactly what the second writes: kept bytes, plus one newline and the
    // replacement text for each dropped piece that has one.
    for (const Piece& piece : _pieces) {
        if (keeps(piece)) size += piece.end - from;
        else if (piece.replacement >= 0) size += 1 + _replacements[size_t(piece.replacement)].size();
        from = piece.end;
    }
    std::string out;
    out.reserve(size);
    size_t start = 0;     // of the piece
    size_t keptFrom = 0;  // start of the kept bytes not yet written
    bool keeping = true;
    std::vector<bool> counted;
    // Runs of consecutive kept pieces are written with a single append each, from `keptFrom` up to
    // the first dropped piece.
    for (const Piece& piece : _pieces) {
        const bool keep = keeps(piece);
        if (keep && !keeping) {
            keptFrom = start;
            keeping = true;
        } else if (!keep) {
            if (keeping) out.append(_content, keptFrom, start - keptFrom);
            keeping = false;
            if (piece.replacement >= 0) {
                out += '\n';
                out += _replacements[size_t(piece.replacement)];
            }
            if (leftOut) {
                // Memory for `counted` is taken only once something is dropped. A dropped piece
                // always names an object, because `keeps` is true for -1. A text run spread over
                // several pieces counts as one.
                if (counted.empty()) counted.resize(_objects.size());
                if (!counted[size_t(piece.object)]) {
                    counted[size_t(piece.object)] = true;
                    ++*leftOut;
                }
            }
        }
        start = piece.end;
    }
    // Writes the kept bytes that run to the end of the last piece.
    if (keeping) out.append(_content, keptFrom, start - keptFrom);
    return out;
}

} // namespace vl
