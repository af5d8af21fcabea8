// vellmora-sample-documents: writes the demo library, or one PDF fixture.
// One file: a generator kept whole so every fixture and the demo library are made in one place.
//
//   vellmora-sample-documents OUTDIR [--password PW]
//       the whole library: files/*.pdf, thumbnails/*.png, accounts.json,
//       config.json, documents.json (the reference server's data folder):
//       eleven patterns with particular pages, and some three hundred
//       one-page patterns with generated titles that share six sheets
//   vellmora-sample-documents --fixture NAME FILE [--pages N] [--megabytes N]
//       one PDF; NAME is one of: a0, tiled, rotated, cropbox, wide, booklet,
//       blouse, pocket, layered, filler (about N MB of incompressible image data)
//
// Every drawing is plain vector content made here; nothing is copied from
// anywhere. Numbers in content streams never depend on the locale.

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfDocument>
#include <QRandomGenerator>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// PDF user space has 72 points to the inch, so kCm is about 28.35 points and 10 * kCm draws a
// square 10 cm wide.
constexpr double kInch = 72.0;
constexpr double kCm = 72.0 / 2.54;

// Formats a number with at most three decimals through std::to_chars, which ignores the locale,
// then strips trailing zeros and a bare point: 1.5 goes through "1.500" to "1.5", and 12.0 becomes
// "12".
std::string num(double v) {
  char buf[64];
  // Values that would round to zero are forced to exactly 0, so -0.0001 prints as "0" rather than
  // "-0".
  if (std::abs(v) < 0.0005) v = 0;
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  std::string s(buf, r.ptr);
  while (s.back() == '0') s.pop_back();
  // Stripping zeros stops at the point, so whole numbers keep their digits: "10.000" becomes "10."
  // and then "10".
  if (s.back() == '.') s.pop_back();
  return s;
}

// Wraps text as a PDF literal string and puts a backslash before the three characters that would
// end or break it. Other bytes pass through unchanged, so they are read through the fonts'
// WinAnsiEncoding.
std::string pdfString(const std::string& text) {
  std::string out = "(";
  for (char ch : text) {
    if (ch == '(' || ch == ')' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + ")";
}

// Builds a content stream; operators as in the PDF reference.
class Content {
public:
  // Every operator goes through here, so the stream holds one operator per line and each method
  // returns *this for chaining.
  Content& raw(const std::string& s) {
    _s += s;
    _s += '\n';
    return *this;
  }
  // Writes each operand followed by a space, then the operator: nums({1, 0.5}, "m") appends "1 0.5
  // m".
  Content& nums(std::initializer_list<double> v, const char* op) {
    for (double d : v) _s += num(d) + ' ';
    return raw(op);
  }
  // Saves and restores the graphics state. Each q needs a matching Q, and the drawing helpers
  // below rely on that to keep their width, colour and dash from leaking out.
  Content& q() { return raw("q"); }
  Content& Q() { return raw("Q"); }
  Content& cm(double a, double b, double c, double d, double e, double f) { return nums({a, b, c, d, e, f}, "cm"); }
  Content& translate(double x, double y) { return cm(1, 0, 0, 1, x, y); }
  Content& width(double w) { return nums({w}, "w"); }
  // Sets the same gray for fill (g) and stroke (G), so text and lines drawn next share it.
  Content& gray(double g) { return nums({g}, "g").nums({g}, "G"); }
  // Same as gray, for the fill (rg) and stroke (RG) colours.
  Content& rgb(double r, double g, double b) { return nums({r, g, b}, "rg").nums({r, g, b}, "RG"); }
  // Dash array with phase 0. It lasts until solid() or the enclosing Q, which is why callers pair
  // dash with solid.
  Content& dash(double on, double off) { return raw("[" + num(on) + " " + num(off) + "] 0 d"); }
  Content& solid() { return raw("[] 0 d"); }
  Content& m(double x, double y) { return nums({x, y}, "m"); }
  Content& l(double x, double y) { return nums({x, y}, "l"); }
  Content& c(double x1, double y1, double x2, double y2, double x3, double y3) {
    return nums({x1, y1, x2, y2, x3, y3}, "c");
  }
  Content& re(double x, double y, double w, double h) { return nums({x, y, w, h}, "re"); }
  // Strokes at once, so separate line calls never join into one path.
  Content& line(double x1, double y1, double x2, double y2) { return m(x1, y1).l(x2, y2).raw("S"); }
  Content& stroke() { return raw("S"); }
  Content& fill() { return raw("f"); }
  Content& close() { return raw("h"); }
  // Intersects the clip with the rectangle; n ends the path without painting it. The clip holds
  // until the enclosing Q.
  Content& clip(double x, double y, double w, double h) { return re(x, y, w, h).raw("W n"); }
  // Text in Helvetica (F1) or Helvetica-Bold (F2), baseline at (x, y).
  Content& text(double x, double y, double size, const std::string& s, bool bold = false) {
    // Each call is its own BT/ET text object whose matrix starts fresh, so Td puts the baseline at
    // (x, y) in the current user space, including any cm in force.
    return raw("BT /" + std::string(bold ? "F2 " : "F1 ") + num(size) + " Tf " + num(x) + " " + num(y) + " Td " +
               pdfString(s) + " Tj ET");
  }
  // Rough centring: Helvetica averages about half an em per character.
  Content& centred(double cx, double y, double size, const std::string& s, bool bold = false) {
    // Shifts left by half the estimated width of 0.52 em per character: 40 characters at 9 pt
    // start 0.26 * 9 * 40 = 93.6 points left of cx.
    return text(cx - 0.26 * size * double(s.size()), y, size, s, bold);
  }
  const std::string& str() const { return _s; }

private:
  // The accumulated stream text, which Builder::addPage hands to qpdf as the page's contents.
  std::string _s;
};

// Square of `side` points with a label, the usual check of true-scale printing.
void testSquare(Content& c, double x, double y, double side, const std::string& label) {
  // Wrapped in q/Q so the width and gray set here are gone after the closing Q.
  c.q().width(1).gray(0).re(x, y, side, side).stroke();
  // Crosshair through the middle of the square, at half the width of the frame.
  c.width(0.5).line(x, y + side / 2, x + side, y + side / 2).line(x + side / 2, y, x + side / 2, y + side);
  // The 9 pt label sits 12 points below the square's bottom edge.
  c.text(x, y - 12, 9, label).Q();
}

// One bookmark. Builder::addItems writes its kids as open items, so every kid counts towards the
// parent's /Count.
struct OutlineItem {
  std::string title;
  QPDFObjectHandle dest; // array, name tree key (string) or catalog name (name)
  bool asAction = false; // /A << /S /GoTo /D dest >> instead of /Dest
  std::vector<OutlineItem> kids;
};

// Holds one in-memory qpdf document. Pages come from addPage and the outline from setOutline,
// while named destinations wait in two maps until write puts them into the catalog, so every
// destination must be registered before write.
class Builder {
public:
  Builder() {
    // Starts from an empty document so that pages can be appended.
    _pdf.emptyPDF();
    _resources = QPDFObjectHandle::parse(
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
        " /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >> >> >>");
    // Made indirect so every page's /Resources refers to the same object. A key added to it later,
    // as makeLayered does with /Properties, therefore reaches every page.
    _resources = _pdf.makeIndirectObject(_resources);
  }

  QPDF& pdf() { return _pdf; }

  // Appends a page whose media box is w by h from mediaOrigin. A cropBox, if given, holds llx lly
  // urx ury; a rotation of 0 leaves /Rotate out of the dictionary.
  QPDFObjectHandle addPage(double w, double h, const Content& content, int rotate = 0,
                           std::vector<double> cropBox = {}, std::vector<double> mediaOrigin = {0, 0}) {
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    // mediaOrigin must hold two numbers: origin (-100, -100) with 612 by 792 gives [-100 -100 512
    // 692].
    page.replaceKey("/MediaBox", box({mediaOrigin[0], mediaOrigin[1], mediaOrigin[0] + w, mediaOrigin[1] + h}));
    if (!cropBox.empty()) page.replaceKey("/CropBox", box(cropBox));
    if (rotate) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate));
    page.replaceKey("/Resources", _resources);
    page.replaceKey("/Contents", _pdf.newStream(content.str()));
    page = _pdf.makeIndirectObject(page);
    // false appends at the end of the page list instead of the front.
    QPDFPageDocumentHelper(_pdf).addPage(page, false);
    // Returns the last entry of qpdf's page list, the same handle page(index) gives for this page.
    return _pdf.getAllPages().back();
  }

  // Zero-based. A bad index throws std::out_of_range from at(), which main catches and reports.
  QPDFObjectHandle page(int index) { return _pdf.getAllPages().at(size_t(index)); }
  // The one resource dictionary every page shares.
  QPDFObjectHandle resources() { return _resources; }

  // Each number goes through num, so boxes print with the same trimmed precision as the content.
  static QPDFObjectHandle box(const std::vector<double>& v) {
    std::vector<QPDFObjectHandle> items;
    for (double d : v) items.push_back(QPDFObjectHandle::newReal(num(d)));
    return QPDFObjectHandle::newArray(items);
  }

  // Explicit destination showing the whole page: [page /Fit].
  static QPDFObjectHandle fit(QPDFObjectHandle page) {
    return QPDFObjectHandle::newArray({page, QPDFObjectHandle::newName("/Fit")});
  }
  // [page /XYZ null top null]: the nulls keep the viewer's left and zoom. top counts points up
  // from the bottom, so the page height opens at the top edge.
  static QPDFObjectHandle xyz(QPDFObjectHandle page, double top) {
    return QPDFObjectHandle::newArray({page, QPDFObjectHandle::newName("/XYZ"), QPDFObjectHandle::newNull(),
                                       QPDFObjectHandle::newReal(num(top)), QPDFObjectHandle::newNull()});
  }

  // A named destination in the catalog's /Names /Dests tree.
  QPDFObjectHandle nameTreeDest(const std::string& key, QPDFObjectHandle value) {
    // A repeated key replaces the earlier value. The returned string is what an outline item then
    // uses as /Dest or inside a GoTo action.
    _nameTree[key] = value;
    return QPDFObjectHandle::newString(key);
  }
  // A named destination in the catalog's /Dests dictionary (older form).
  QPDFObjectHandle catalogDest(const std::string& name, QPDFObjectHandle value) {
    // Stored with the leading slash because it becomes a dictionary key, and the returned name
    // refers to that key.
    _catalogDests["/" + name] = value;
    return QPDFObjectHandle::newName("/" + name);
  }
  // The `<< /D [...] >>` form of a named destination's value.
  static QPDFObjectHandle wrapped(QPDFObjectHandle dest) {
    // The dictionary form a named destination's value may take, in place of a bare array.
    QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
    d.replaceKey("/D", dest);
    return d;
  }

  // Builds the tree under a new indirect root and stores it in the catalog. /PageMode /UseOutlines
  // asks viewers to open with the bookmarks shown, and a second call replaces the outline.
  void setOutline(const std::vector<OutlineItem>& items) {
    QPDFObjectHandle root = _pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    const int count = addItems(root, items);
    // Because addItems leaves every item open, the root's /Count is the number of items at every
    // level.
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
    QPDFObjectHandle catalog = _pdf.getRoot();
    catalog.replaceKey("/Outlines", root);
    catalog.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
  }

  // Turns the collected destinations into catalog entries first; an empty map adds nothing. Then
  // it writes the file.
  void write(const QString& path, bool compress = true) {
    QPDFObjectHandle catalog = _pdf.getRoot();
    if (!_nameTree.empty()) {
      // One leaf with the keys in sorted order (std::map keeps them sorted).
      std::vector<QPDFObjectHandle> pairs;
      for (auto& [k, v] : _nameTree) {
        pairs.push_back(QPDFObjectHandle::newString(k));
        pairs.push_back(v);
      }
      // A name tree with a single leaf needs only /Names; there is no /Kids or /Limits.
      QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
      tree.replaceKey("/Names", QPDFObjectHandle::newArray(pairs));
      QPDFObjectHandle names = QPDFObjectHandle::newDictionary();
      names.replaceKey("/Dests", _pdf.makeIndirectObject(tree));
      catalog.replaceKey("/Names", names);
    }
    if (!_catalogDests.empty()) {
      QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
      for (auto& [k, v] : _catalogDests) dests.replaceKey(k, v);
      catalog.replaceKey("/Dests", _pdf.makeIndirectObject(dests));
    }
    const std::string file = path.toStdString(); // QPDFWriter keeps the pointer until write()
    QPDFWriter w(_pdf, file.c_str());
    // A deterministic /ID makes repeated runs produce identical files from identical content.
    w.setDeterministicID(true);
    // compress is false only for the filler fixture, so its noise keeps its raw size in the file.
    w.setCompressStreams(compress);
    // Object streams pack the non-stream objects together, and are used only when compressing.
    if (compress) w.setObjectStreamMode(qpdf_o_generate);
    w.write();
  }

private:
  // Makes one indirect item per entry and links siblings with /Prev and /Next, then points the
  // parent's /First and /Last at the ends. Returns the items plus all their descendants: two
  // items, the first with three kids, give 3 + 1 + 1 = 5.
  int addItems(QPDFObjectHandle parent, const std::vector<OutlineItem>& items) {
    std::vector<QPDFObjectHandle> objs;
    int total = 0;
    for (const OutlineItem& it : items) {
      QPDFObjectHandle o = _pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
      o.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(it.title));
      o.replaceKey("/Parent", parent);
      // asAction puts the same destination inside a GoTo action, so the fixtures hold both forms.
      if (it.asAction) {
        QPDFObjectHandle a = QPDFObjectHandle::parse("<< /S /GoTo >>");
        a.replaceKey("/D", it.dest);
        o.replaceKey("/A", a);
      } else {
        o.replaceKey("/Dest", it.dest);
      }
      if (!it.kids.empty()) {
        // The recursion makes this item each child's /Parent. The positive count it returns marks
        // this item open.
        const int n = addItems(o, it.kids);
        o.replaceKey("/Count", QPDFObjectHandle::newInteger(n)); // open
        total += n;
      }
      objs.push_back(o);
      ++total;
    }
    // Sibling links need every item created first, hence this second pass.
    for (size_t i = 0; i < objs.size(); ++i) {
      if (i > 0) objs[i].replaceKey("/Prev", objs[i - 1]);
      if (i + 1 < objs.size()) objs[i].replaceKey("/Next", objs[i + 1]);
    }
    // An empty list leaves the parent without /First and /Last, and the count is 0.
    if (!objs.empty()) {
      parent.replaceKey("/First", objs.front());
      parent.replaceKey("/Last", objs.back());
    }
    return total;
  }

  QPDF _pdf;
  QPDFObjectHandle _resources;
  // Name-tree destinations keyed by string; std::map keeps the keys sorted, as a name tree
  // requires.
  std::map<std::string, QPDFObjectHandle> _nameTree;
  // Keys carry their leading slash, ready to be used as dictionary keys.
  std::map<std::string, QPDFObjectHandle> _catalogDests;
};

// ---------------------------------------------------------------------------
// Pattern drawing in "pattern space" (points, origin bottom-left of the whole pattern).

void bodicePiece(Content& c, double x, double y, double s, const std::string& name) {
  // A front bodice: shoulder, armhole, side seam, waist, centre front.
  c.q().width(1.5).gray(0).solid();
  // Coordinates are offsets from the centre-front waist corner (x, y), scaled by s. Line widths,
  // arrowheads, label sizes and the grainline's 6-point heads do not scale.
  c.m(x, y).l(x + 300 * s, y);                                               // waist
  c.c(x + 310 * s, y + 120 * s, x + 320 * s, y + 260 * s, x + 330 * s, y + 380 * s); // side seam
  c.c(x + 260 * s, y + 400 * s, x + 240 * s, y + 470 * s, x + 250 * s, y + 560 * s); // armhole
  c.l(x + 110 * s, y + 600 * s);                                             // shoulder
  c.c(x + 90 * s, y + 540 * s, x + 40 * s, y + 500 * s, x, y + 490 * s);     // neckline
  // close joins the neckline back to (x, y) before the outline is stroked.
  c.close().stroke();
  // Seam allowance, dashed.
  c.width(0.6).dash(6, 4);
  // The allowance runs 14 scaled units outside the piece, along the waist and side seam only.
  c.m(x - 14 * s, y - 14 * s).l(x + 314 * s, y - 14 * s);
  c.c(x + 326 * s, y + 120 * s, x + 336 * s, y + 260 * s, x + 346 * s, y + 390 * s).stroke();
  // Solid again so that the grainline and the notch are not dashed.
  c.solid();
  // Grainline with arrow heads.
  const double gx = x + 150 * s;
  c.width(1).line(gx, y + 80 * s, gx, y + 440 * s);
  // Arrowheads at both ends of the grainline, each 6 points to either side.
  c.m(gx - 6, y + 430 * s).l(gx, y + 444 * s).l(gx + 6, y + 430 * s).stroke();
  c.m(gx - 6, y + 90 * s).l(gx, y + 76 * s).l(gx + 6, y + 90 * s).stroke();
  // Notches on the side seam.
  c.line(x + 312 * s, y + 150 * s, x + 326 * s, y + 150 * s);
  // The name at 22 pt and the cutting note at 12 pt, both inside the piece.
  c.text(x + 60 * s, y + 250 * s, 22, name, true).text(x + 60 * s, y + 222 * s, 12, "Cut 2 - fabric");
  // Matches the q at the top, restoring width, gray and dash for the caller.
  c.Q();
}

// Sleeve cap: a straight hem 360 units wide from (x, y), then two curves meeting at a crown 180
// across and 360 up, all scaled by s.
void sleevePiece(Content& c, double x, double y, double s) {
  c.q().width(1.5).gray(0);
  c.m(x, y).l(x + 360 * s, y);
  c.c(x + 340 * s, y + 200 * s, x + 300 * s, y + 330 * s, x + 180 * s, y + 360 * s);
  c.c(x + 60 * s, y + 330 * s, x + 20 * s, y + 200 * s, x, y).close().stroke();
  c.text(x + 120 * s, y + 140 * s, 20, "SLEEVE", true).text(x + 120 * s, y + 116 * s, 12, "Cut 2 - fabric");
  c.Q();
}

// A layered pattern: each size on its own optional-content layer, the cutting
// lines on another, the title, test square and notes outside any layer.
struct SizeLayer {
  const char* name;
  // Multiplier on the pieces' sizes, so XS draws at 88 % of M.
  double scale;
  // Stroke and fill colour of the size, 0 to 1 per channel.
  double r, g, b;
};
// An entry's index i is the i in /Size<i> and in the optional-content group made for it.
const SizeLayer kSizeLayers[] = {{"XS", 0.88, 0.85, 0.1, 0.1},
                                 {"S", 0.94, 0.9, 0.5, 0.0},
                                 {"M", 1.0, 0.1, 0.55, 0.1},
                                 {"L", 1.06, 0.1, 0.3, 0.85},
                                 {"XL", 1.12, 0.55, 0.1, 0.65}};
// Must equal the number of entries in kSizeLayers, since the loops below index the array with it.
constexpr int kSizeCount = 5;

// Outline of a front bodice of one size, anchored at its centre-front waist (x, y).
void sizedBodice(Content& c, double x, double y, double s) {
  // The same shape as bodicePiece's outline on smaller base units, 220 wide and 442 tall at s = 1,
  // with no labels, so the five sizes nest.
  c.m(x, y).l(x + 220 * s, y);
  c.c(x + 228 * s, y + 90 * s, x + 236 * s, y + 190 * s, x + 242 * s, y + 280 * s);
  c.c(x + 190 * s, y + 296 * s, x + 176 * s, y + 346 * s, x + 184 * s, y + 412 * s);
  c.l(x + 80 * s, y + 442 * s);
  c.c(x + 66 * s, y + 398 * s, x + 30 * s, y + 368 * s, x, y + 360 * s);
  c.close().stroke();
}

// A sleeve 300 wide at the hem with its crown 306 up, unlabelled, for nesting.
void sizedSleeve(Content& c, double x, double y, double s) {
  c.m(x, y).l(x + 300 * s, y);
  c.c(x + 284 * s, y + 170 * s, x + 250 * s, y + 280 * s, x + 150 * s, y + 306 * s);
  c.c(x + 50 * s, y + 280 * s, x + 16 * s, y + 170 * s, x, y).close().stroke();
}

// The pieces in every size, each size in its layer, then the cutting lines.
void layeredPieces(Content& c, const std::function<void(Content&, double)>& piece,
                   const std::function<void(Content&)>& cuttingLines) {
  // Each size becomes a marked-content sequence tagged /OC /Size<i>, which the page's /Properties
  // resolves to that size's group. q/Q sit inside BDC/EMC, so the colour and width end with the
  // sequence.
  for (int i = 0; i < kSizeCount; ++i) {
    const SizeLayer& l = kSizeLayers[i];
    c.raw("/OC /Size" + std::to_string(i) + " BDC").q().width(1.2).rgb(l.r, l.g, l.b);
    // piece draws at this size's scale; only its strokes take the colour, because only the stroke
    // colour matters for outlines.
    piece(c, l.scale);
    c.Q().raw("EMC");
  }
  // All cutting lines go into one /Cut sequence after the sizes, dashed in dark gray.
  c.raw("/OC /Cut BDC").q().width(0.6).gray(0.25).dash(8, 4);
  cuttingLines(c);
  c.solid().Q().raw("EMC");
}

// One swatch and one label per size, 70 points apart. Each sits in its size's layer, so hiding a
// size also hides its legend entry.
void sizeLegend(Content& c, double x, double y) {
  for (int i = 0; i < kSizeCount; ++i) {
    const SizeLayer& l = kSizeLayers[i];
    c.raw("/OC /Size" + std::to_string(i) + " BDC").q().rgb(l.r, l.g, l.b).width(2);
    c.line(x + i * 70, y, x + i * 70 + 24, y).text(x + i * 70 + 30, y - 4, 12, l.name, true).Q().raw("EMC");
  }
}

// Makes the groups first, because the content refers to them by resource name. Then come two
// Letter pages and an A0 layout, and last the /OCProperties that tells viewers about the layers.
void makeLayered(const QString& path) {
  Builder b;
  QPDF& pdf = b.pdf();
  std::vector<QPDFObjectHandle> groups;
  QPDFObjectHandle properties = QPDFObjectHandle::newDictionary();
  // Runs kSizeCount + 1 times. Indices 0 to 4 are the sizes; index 5 is the cutting lines,
  // registered under /Cut.
  for (int i = 0; i <= kSizeCount; ++i) {
    QPDFObjectHandle g = QPDFObjectHandle::newDictionary();
    g.replaceKey("/Type", QPDFObjectHandle::newName("/OCG"));
    g.replaceKey("/Name", QPDFObjectHandle::newUnicodeString(i < kSizeCount ? kSizeLayers[i].name : "Cutting lines"));
    g = pdf.makeIndirectObject(g);
    groups.push_back(g);
    properties.replaceKey(i < kSizeCount ? "/Size" + std::to_string(i) : std::string("/Cut"), g);
  }
  // Set on the shared resource dictionary, so each page added below resolves /Size0 to /Size4 and
  // /Cut.
  b.resources().replaceKey("/Properties", properties);

  // Letter pages: the bodice, then the sleeve, each nested in five sizes.
  const double w = 8.5 * kInch, h = 11 * kInch;
  Content p1;
  p1.text(0.75 * kInch, h - 0.9 * kInch, 20, "Layered Bodice - Front (page 1 of 3)", true);
  p1.text(0.75 * kInch, h - 1.2 * kInch, 10, "Choose your size in the Layers panel; print only that size.");
  sizeLegend(p1, 0.75 * kInch, h - 1.6 * kInch);
  testSquare(p1, 6.5 * kInch, 0.8 * kInch, kInch, "1 inch");
  layeredPieces(
      p1, [](Content& c, double s) { sizedBodice(c, 1.2 * kInch, 1.2 * kInch, s); },
      [](Content& c) {
        c.line(1.0 * kInch, 1.0 * kInch, 1.0 * kInch, 9.0 * kInch).text(1.05 * kInch, 5 * kInch, 9, "Place on fold");
        for (int n = 0; n < 3; ++n) c.line(4.3 * kInch, (3 + n) * kInch, 4.6 * kInch, (3 + n) * kInch);
      });
  b.addPage(w, h, p1);
  Content p2;
  p2.text(0.75 * kInch, h - 0.9 * kInch, 20, "Layered Bodice - Sleeve (page 2 of 3)", true);
  sizeLegend(p2, 0.75 * kInch, h - 1.4 * kInch);
  testSquare(p2, 6.5 * kInch, 0.8 * kInch, kInch, "1 inch");
  layeredPieces(
      p2, [](Content& c, double s) { sizedSleeve(c, 1.0 * kInch, 2.0 * kInch, s); },
      [](Content& c) { c.line(3.1 * kInch, 1.6 * kInch, 3.1 * kInch, 7.2 * kInch); });
  b.addPage(w, h, p2);

  // The A0 sheet: a full fabric layout, many pieces in every size.
  const double aw = 841 / 25.4 * kInch, ah = 1189 / 25.4 * kInch;
  Content a0;
  a0.text(2 * kInch, ah - 2 * kInch, 48, "Layered Bodice - A0 Layout (page 3 of 3)", true);
  sizeLegend(a0, 2 * kInch, ah - 2.8 * kInch);
  testSquare(a0, 2 * kInch, 2 * kInch, kInch, "1 inch test square");
  layeredPieces(
      a0,
      [&](Content& c, double s) {
        // 12 rows by 9 columns on a 3.4-inch pitch give 108 pieces per size and 540 outlines in
        // all. Even rows hold bodices at half scale and odd rows hold sleeves at 0.7.
        for (int row = 0; row < 12; ++row)
          for (int col = 0; col < 9; ++col) {
            const double x = 3 * kInch + col * 3.4 * kInch, y = 4 * kInch + row * 3.4 * kInch;
            if (row % 2 == 0) sizedBodice(c, x, y, s * 0.5);
            else sizedSleeve(c, x, y, s * 0.7);
            // Grain line and notches of each piece.
            c.line(x + 50 * s, y + 30 * s, x + 50 * s, y + 150 * s);
            // A notch 10 points tall across each piece's bottom edge; its position scales with the
            // size but its length does not.
            c.line(x + 110 * s, y - 4, x + 110 * s, y + 6);
          }
      },
      [&](Content& c) {
        for (int row = 0; row <= 12; ++row) c.line(2.5 * kInch, (3.6 + row * 3.4) * kInch, aw - 2 * kInch, (3.6 + row * 3.4) * kInch);
      });
  b.addPage(aw, ah, a0);

  // /OCGs lists all six groups, and /ON lists them too, so every layer is visible when the file
  // opens.
  QPDFObjectHandle ocgs = QPDFObjectHandle::newArray(groups);
  std::vector<QPDFObjectHandle> sizeItems = {QPDFObjectHandle::newUnicodeString("Sizes")};
  sizeItems.insert(sizeItems.end(), groups.begin(), groups.begin() + kSizeCount);
  // /Order shows the five sizes nested under a "Sizes" label, then the cutting-lines group on its
  // own.
  QPDFObjectHandle order = QPDFObjectHandle::newArray({QPDFObjectHandle::newArray(sizeItems), groups.back()});
  QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
  d.replaceKey("/Name", QPDFObjectHandle::newUnicodeString("Sizes"));
  d.replaceKey("/Order", order);
  d.replaceKey("/ON", ocgs);
  QPDFObjectHandle oc = QPDFObjectHandle::newDictionary();
  oc.replaceKey("/OCGs", ocgs);
  oc.replaceKey("/D", d);
  pdf.getRoot().replaceKey("/OCProperties", oc);
  b.setOutline({{"Front bodice", Builder::fit(b.page(0)), false, {}},
                {"Sleeve", Builder::fit(b.page(1)), false, {}},
                {"A0 layout", Builder::fit(b.page(2)), false, {}}});
  b.write(path);
}

// ---------------------------------------------------------------------------
// The documents

void makeA0(const QString& path) {
  // One A0 page with an inch grid, two test squares, a bodice and a sleeve, and a two-level
  // outline pointing into that page.
  Builder b;
  const double w = 841 / 25.4 * kInch, h = 1189 / 25.4 * kInch; // A0 in points
  Content c;
  // Inch grid, every fifth line heavier, labelled along the bottom and left edges.
  for (int i = 0; i * kInch <= w; ++i) {
    // Every fifth line is darker and thicker. The loop runs while the line is on the page: 34
    // vertical lines, 0 to 33 inches, across 2383.9 points.
    c.gray(i % 5 == 0 ? 0.45 : 0.8).width(i % 5 == 0 ? 0.8 : 0.3).line(i * kInch, 0, i * kInch, h);
    // Labels skip the zero line and sit 2 points right of the line's foot and 4 points up.
    if (i > 0) c.gray(0.2).text(i * kInch + 2, 4, 8, std::to_string(i) + " in");
  }
  for (int j = 0; j * kInch <= h; ++j) {
    // 47 horizontal lines, 0 to 46 inches, since the page is about 46.8 inches tall.
    c.gray(j % 5 == 0 ? 0.45 : 0.8).width(j % 5 == 0 ? 0.8 : 0.3).line(0, j * kInch, w, j * kInch);
    if (j > 0) c.gray(0.2).text(4, j * kInch + 2, 8, std::to_string(j) + " in");
  }
  // Back to black, since the label loop leaves gray 0.2 in force.
  c.gray(0);
  testSquare(c, 2 * kInch, 2 * kInch, kInch, "1 inch test square");
  // 10 * kCm is about 283.5 points, so this square spans almost four inches next to the 1-inch
  // one.
  testSquare(c, 4 * kInch, 2 * kInch, 10 * kCm, "10 cm test square");
  c.text(2 * kInch, h - 2 * kInch, 48, "Large-Format Test Sheet (A0)", true);
  c.text(2 * kInch, h - 2.6 * kInch, 18, "841 x 1189 mm. Measure both squares after printing.");
  bodicePiece(c, 8 * kInch, 12 * kInch, 2.4, "FRONT BODICE");
  sleevePiece(c, 8 * kInch, 40 * kInch, 1.8);
  QPDFObjectHandle p = b.addPage(w, h, c);
  // The XYZ tops count points up from the bottom edge, so a larger value opens higher on this
  // 46.8-inch page.
  b.setOutline({{"Test squares", Builder::xyz(p, 5 * kInch), false, {}},
                {"Pattern pieces", Builder::fit(p), false,
                 {{"Front bodice", Builder::xyz(p, 36 * kInch), false, {}},
                  {"Sleeve", Builder::xyz(p, 46 * kInch), false, {}}}}});
  b.write(path);
}

// A copy-shop sheet: pattern pieces spread over a large page with empty paper
// between them (tiles of the empty parts are left out when printing at home).
void makePiecesSheet(const QString& path, double w, double h, const std::string& title, bool third) {
  // One large page holding two or three pieces far apart, with a one-item outline.
  Builder b;
  Content c;
  c.gray(0);
  c.text(2 * kInch, h - 2 * kInch, 40, title, true);
  c.text(2 * kInch, h - 2.6 * kInch, 16, "Print at 100 %. Measure the test square first.");
  testSquare(c, 2 * kInch, h - 6 * kInch, kInch, "1 inch test square");
  bodicePiece(c, 3 * kInch, 3 * kInch, 2.4, "FRONT BODICE");
  // The sleeve is placed from the far corner, 14 inches from the right and 22 from the top, so its
  // position follows the sheet size.
  sleevePiece(c, w - 14 * kInch, h - 22 * kInch, 1.8);
  // third adds a smaller back bodice near the bottom-right corner.
  if (third) bodicePiece(c, w - 13 * kInch, 3 * kInch, 1.6, "BACK BODICE");
  QPDFObjectHandle p = b.addPage(w, h, c);
  b.setOutline({{"Pattern pieces", Builder::fit(p), false, {}}});
  b.write(path);
}

// A0 in points, with two pieces.
void makeCopyShopA0(const QString& path) {
  makePiecesSheet(path, 841 / 25.4 * kInch, 1189 / 25.4 * kInch, "Coat Pattern - copy-shop sheet (A0)", false);
}

// 36 by 48 inches in points, with three pieces.
void makeCopyShop36x48(const QString& path) {
  makePiecesSheet(path, 36 * kInch, 48 * kInch, "Dress Pattern - copy-shop sheet (36 x 48 in)", true);
}

// Nine Letter pages each show one tile of a single pattern drawn in pattern space. The outline
// groups the tiles three levels deep and uses every destination form Builder offers.
void makeTiled(const QString& path) {
  Builder b;
  // Tiles fit both Letter and A4: 7.5 x 10 in of pattern per sheet inside half-inch margins.
  const double pw = 612, ph = 792, tw = 7.5 * kInch, th = 10 * kInch, mx = 0.5 * kInch, my = 0.5 * kInch;
  const int cols = 3, rows = 3;
  const char* rowNames = "ABC";
  for (int r = 0; r < rows; ++r) {
    for (int col = 0; col < cols; ++col) {
      Content c;
      // Tile names join the row letter and the column number, A1 at top left to C3 at bottom
      // right. Pages follow in that order, at index r * 3 + col.
      const std::string tile = std::string(1, rowNames[r]) + std::to_string(col + 1);
      // The clip keeps the drawing inside this tile's area; whatever lies beyond it belongs to the
      // neighbouring tiles.
      c.q().clip(mx, my, tw, th);
      // Pattern space origin at the bottom-left of the whole pattern; row A on top.
      c.translate(mx - col * tw, my - (rows - 1 - r) * th);
      bodicePiece(c, 60, 120, 2.0, "FRONT");
      bodicePiece(c, 800, 120, 2.0, "BACK");
      sleevePiece(c, 300, 1450, 1.7);
      // Ends the clip and the translation, because the frame and labels use page coordinates.
      c.Q();
      // A dashed frame on the tile edge, then dash and gray reset.
      c.gray(0.5).width(0.5).dash(3, 3).re(mx, my, tw, th).stroke().solid().gray(0);
      // Alignment diamonds in the middle of each shared edge.
      auto diamond = [&c](double x, double y) {
        c.m(x, y - 8).l(x + 8, y).l(x, y + 8).l(x - 8, y).close().fill();
      };
      // Diamonds go only on edges shared with another tile, so the outer edges of the grid get
      // none.
      if (col > 0) diamond(mx, my + th / 2);
      if (col < cols - 1) diamond(mx + tw, my + th / 2);
      if (r > 0) diamond(mx + tw / 2, my + th);
      if (r < rows - 1) diamond(mx + tw / 2, my);
      c.text(mx + 6, ph - my - 16, 14, "Tile " + tile, true);
      c.text(mx + 6, 14, 8, "Blouse pattern - print at 100 %, no scaling");
      // Only tile A1 carries the test square, at its top left.
      if (r == 0 && col == 0) testSquare(c, mx + 20, ph - my - 120, kInch, "1 inch");
      b.addPage(pw, ph, c);
    }
  }
  // Pages are zero-based, in tile order A1, A2, ..., C3.
  auto pg = [&b](int i) { return b.page(i); };
  std::vector<OutlineItem> front, back, sleeve;
  // Level three mixes every destination form.
  front.push_back({"Tile A1", Builder::xyz(pg(0), ph), false, {}});
  // A /Dests entry in the catalog whose value is the << /D [...] >> dictionary form.
  front.push_back({"Tile A2", b.catalogDest("tileA2", Builder::wrapped(Builder::fit(pg(1)))), false, {}});
  // asAction: the explicit array wrapped in a GoTo action.
  front.push_back({"Tile A3", Builder::fit(pg(2)), true, {}});
  // A name-tree key whose value is a plain array.
  back.push_back({"Tile B1", b.nameTreeDest("tile-b1", Builder::fit(pg(3))), false, {}});
  // A name-tree key whose value is the dictionary form around an XYZ destination.
  back.push_back({"Tile B2", b.nameTreeDest("tile-b2", Builder::wrapped(Builder::xyz(pg(4), ph))), false, {}});
  back.push_back({"Tile B3", b.catalogDest("tileB3", Builder::fit(pg(5))), false, {}});
  sleeve.push_back({"Tile C1", Builder::fit(pg(6)), false, {}});
  // A name-tree key used inside a GoTo action.
  sleeve.push_back({"Tile C2", b.nameTreeDest("tile-c2", Builder::fit(pg(7))), true, {}});
  sleeve.push_back({"Tile C3", Builder::fit(pg(8)), false, {}});
  // Two top items: the pattern, with three sections of three tiles each, and an assembly map on
  // the first page. That makes 14 items, the root's /Count.
  b.setOutline({{"Blouse pattern", Builder::fit(pg(0)), false,
                 {{"Front", b.nameTreeDest("front", Builder::fit(pg(0))), false, front},
                  {"Back", b.catalogDest("back", Builder::wrapped(Builder::fit(pg(3)))), false, back},
                  {"Sleeve", b.nameTreeDest("sleeve", Builder::fit(pg(6))), false, sleeve}}},
                {"Assembly map", Builder::fit(pg(0)), false, {}}});
  b.write(path);
}

// Returns the content of an upright test page (title, an arrow pointing up the page as drawn, a
// test square) without adding a page.
Content arrowPage(const std::string& title, double w, double h) {
  Content c;
  c.text(72, h - 90, 28, title, true);
  c.text(72, h - 120, 12, "The arrow points to the top of the content as drawn.");
  // A 240-point shaft centred on the page, its arrowhead tip 10 points above the shaft.
  c.width(3).line(w / 2, h / 2 - 120, w / 2, h / 2 + 120);
  c.m(w / 2 - 30, h / 2 + 90).l(w / 2, h / 2 + 130).l(w / 2 + 30, h / 2 + 90).stroke();
  c.text(w / 2 + 40, h / 2 + 110, 18, "UP", true);
  testSquare(c, 72, 100, kInch, "1 inch");
  return c;
}

void makeRotated(const QString& path) {
  Builder b;
  // The pages are turned in the order 0, 90, 270, 180, so the last page is upside down.
  const int rotations[] = {0, 90, 270, 180};
  std::vector<OutlineItem> items;
  for (int rot : rotations) {
    // Each page is Letter size with its turn in /Rotate; the arrow shows where the content's top
    // lies.
    QPDFObjectHandle p = b.addPage(612, 792, arrowPage("Page with /Rotate " + std::to_string(rot), 612, 792), rot);
    items.push_back({"Rotate " + std::to_string(rot), Builder::fit(p), false, {}});
  }
  b.setOutline(items);
  b.write(path);
}

void makeCropBox(const QString& path) {
  Builder b;
  // Page 1: 900 x 1100 media, a Letter-size crop box inside it, off centre.
  Content c;
  // Drawn outside the crop box, a Letter-size box at (54, 72), so this caption appears only where
  // the media box is shown instead.
  c.gray(0.3).text(10, 10, 10, "Outside the crop box: never shown or printed");
  // Ticks lined up with the crop box's left, bottom and right edges, each stopping before it
  // reaches the box.
  c.width(0.5).line(54, 0, 54, 60).line(0, 72, 44, 72).line(666, 1100, 666, 880).gray(0);
  // Moves the origin to the crop box's lower-left corner, so the content below is laid out as on a
  // Letter page.
  c.q().translate(54, 72);
  c.text(40, 740, 24, "Sleeve - crop box page", true);
  sleevePiece(c, 60, 160, 1.3);
  testSquare(c, 40, 60, kInch, "1 inch");
  c.Q();
  // Crop box [54 72 666 864] inside 900 by 1100 media: 612 by 792, off centre.
  QPDFObjectHandle p1 = b.addPage(900, 1100, c, 0, {54, 72, 666, 864});
  // Page 2: media box with a negative origin, crop box inside it.
  Content d;
  // Media box [-100 -100 512 692] and crop box [-50 -50 462 642]: this text and the square at
  // (-20, -20) use negative coordinates still inside the crop box.
  d.text(-40, 600, 20, "Negative origin", true);
  testSquare(d, -20, -20, kInch, "1 inch");
  QPDFObjectHandle p2 = b.addPage(612, 792, d, 0, {-50, -50, 462, 642}, {-100, -100});
  b.setOutline({{"Cropped sleeve", Builder::fit(p1), false, {}}, {"Negative origin", Builder::fit(p2), false, {}}});
  b.write(path);
}

void makeWide(const QString& path) {
  Builder b;
  std::vector<OutlineItem> items;
  // Adds a Letter page with a title and test square and records its bookmark. b and items are
  // captured by reference, so pages and bookmarks keep the call order.
  auto letter = [&](const std::string& title) {
    Content c;
    c.text(72, 700, 24, title, true);
    testSquare(c, 72, 72, kInch, "1 inch");
    QPDFObjectHandle p = b.addPage(612, 792, c);
    items.push_back({title, Builder::fit(p), false, {}});
  };
  letter("Cover (Letter)");
  letter("Layout (Letter)");
  {
    // The third page is 17 by 11 inches, 1224 by 792 points.
    const double w = 17 * kInch, h = 11 * kInch;
    Content c;
    c.text(72, h - 72, 24, "Wide page: 17 x 11 inches", true);
    // 18 ticks, 0 to 17 inches, each 24 points tall, drawn gray and reset to black.
    for (int i = 0; i <= 17; ++i) c.width(0.5).gray(0.6).line(i * kInch, 0, i * kInch, 24).gray(0);
    bodicePiece(c, 3 * kInch, 1.5 * kInch, 1.0, "BACK YOKE");
    sleevePiece(c, 10 * kInch, 1.5 * kInch, 1.2);
    testSquare(c, 72, 300, kInch, "1 inch");
    QPDFObjectHandle p = b.addPage(w, h, c);
    items.push_back({"Wide page (17 x 11 in)", Builder::fit(p), false, {}});
  }
  letter("Notes (Letter)");
  b.setOutline(items);
  b.write(path);
}

// One Letter page per step, then chapters of pages / 10 pages each (at least 1). Each chapter's
// kids mark runs of up to ten steps.
void makeBooklet(const QString& path, int pages) {
  Builder b;
  const char* verbs[] = {"Pin", "Stitch", "Press", "Trim", "Baste", "Fold", "Clip", "Topstitch"};
  const char* parts[] = {"the side seams", "the shoulder", "the collar", "the cuffs", "the hem",
                         "the facing", "the pocket", "the yoke"};
  for (int i = 1; i <= pages; ++i) {
    Content c;
    c.text(72, 720, 20, "Step " + std::to_string(i), true);
    for (int line = 0; line < 8; ++line) {
      const std::string s = std::string(verbs[(i + line) % 8]) + " " + parts[(i * 3 + line) % 8] + " as shown (" +
                            std::to_string(line + 1) + " of 8).";
      c.text(72, 680 - line * 18, 11, s);
    }
    // A gray frame with two thick crossing lines inside it.
    c.width(1).gray(0.5).re(72, 200, 468, 260).stroke().gray(0);
    c.width(2).line(120, 260, 480, 400).line(120, 400, 480, 260);
    // Footer centred on the page's middle, 306 points, 40 points up.
    c.centred(306, 40, 9, "Instruction booklet - page " + std::to_string(i) + " of " + std::to_string(pages));
    b.addPage(612, 792, c);
  }
  std::vector<OutlineItem> chapters;
  // For 300 pages this is 30, giving ten chapters whose kids are, in the first, "Steps 1-10",
  // "Steps 11-20" and "Steps 21-30".
  const int perChapter = std::max(1, pages / 10);
  // The last chapter is shorter when pages is not a multiple of perChapter.
  for (int start = 0, n = 1; start < pages; start += perChapter, ++n) {
    OutlineItem ch{"Chapter " + std::to_string(n), Builder::fit(b.page(start)), false, {}};
    for (int s = start; s < std::min(pages, start + perChapter); s += 10)
      ch.kids.push_back({"Steps " + std::to_string(s + 1) + "-" + std::to_string(std::min(pages, s + 10)),
                         Builder::xyz(b.page(s), 792), false, {}});
    chapters.push_back(ch);
  }
  b.setOutline(chapters);
  b.write(path);
}

// Two Letter pages, bodice and sleeve, each with its own bookmark.
void makeBlouse(const QString& path) {
  Builder b;
  Content c1, c2;
  c1.text(72, 720, 24, "Women's Blouse", true);
  bodicePiece(c1, 80, 80, 1.0, "FRONT");
  testSquare(c1, 440, 640, kInch, "1 inch");
  c2.text(72, 720, 24, "Women's Blouse - sleeve", true);
  sleevePiece(c2, 100, 120, 1.1);
  QPDFObjectHandle p1 = b.addPage(612, 792, c1), p2 = b.addPage(612, 792, c2);
  b.setOutline({{"Front", Builder::fit(p1), false, {}}, {"Sleeve", Builder::fit(p2), false, {}}});
  b.write(path);
}

// Has no setOutline call, so the file has neither an outline nor /PageMode.
void makePocket(const QString& path) {
  Builder b;
  Content c;
  c.text(72, 720, 24, "Patch Pocket Template", true);
  // A 300 by 300 square with a point rising to 660 in the middle of its top edge.
  c.width(1.5).m(150, 300).l(450, 300).l(450, 600).l(300, 660).l(150, 600).close().stroke();
  // Dashed rectangle 14 points outside the square part of the template.
  c.width(0.6).dash(6, 4).re(136, 286, 328, 328).stroke().solid();
  testSquare(c, 72, 100, kInch, "1 inch");
  b.addPage(612, 792, c);
  b.write(path);
}

// One sheet of a single piece, for the many small patterns of the demo library
// (the same few sheets serve many titles: cheap to make, enough to search).
void makePieceSheet(const QString& path, int variant) {
  Builder b;
  Content c;
  // Labels are in the same order as the switch cases, so variant % 6 picks a matching label and
  // shape.
  static const char* const labels[] = {"FRONT BODICE", "SLEEVE", "SKIRT PANEL", "COLLAR", "PATCH POCKET", "CUFF"};
  const std::string label = labels[variant % 6];
  c.text(72, 720, 20, "Pattern sheet - " + label, true);
  switch (variant % 6) {
  case 0: bodicePiece(c, 140, 90, 0.9, "FRONT"); break;
  case 1: sleevePiece(c, 110, 160, 1.1); break;
  // Skirt panel: a trapezoid 250 wide at the hem and 170 at the waist.
  case 2: c.width(1.5).m(180, 100).l(430, 100).l(390, 620).l(220, 620).close().stroke(); break;
  // Collar: an outer curve and an inner curve joined at both ends into a band.
  case 3: c.width(1.5).m(120, 400).c(200, 520, 410, 520, 490, 400).l(450, 380).c(380, 470, 230, 470, 160, 380).close().stroke(); break;
  // Pocket: a square with a pointed top, like the pocket template.
  case 4: c.width(1.5).m(180, 260).l(430, 260).l(430, 560).l(305, 610).l(180, 560).close().stroke(); break;
  // Cuff: a rectangle with a dashed allowance 14 points outside it.
  default: c.width(1.5).re(150, 330, 320, 130).stroke().width(0.6).dash(6, 4).re(136, 316, 348, 158).stroke().solid(); break;
  }
  // Top right on every sheet, whatever the piece.
  testSquare(c, 460, 640, kInch, "1 inch");
  b.addPage(612, 792, c);
  b.write(path);
}

// Titles of the generated patterns: English combinations, and some in French,
// Italian, Spanish and German with their accents, so that the search's
// accent folding matters in the demo.
QStringList generatedTitles() {
  // Twelve styles, combined below with each garment.
  const QStringList styles{"Wrap", "A-Line", "Pleated", "Tailored", "Relaxed", "Cropped",
                           "Belted", "Puff-Sleeve", "Bias-Cut", "Smocked", "Gathered", "Button-Front"};
  const QStringList garments{"Dress", "Skirt", "Blouse", "Trousers", "Jacket", "Coat",
                             "Shirt", "Top", "Jumpsuit", "Cardigan", "Shorts", "Waistcoat"};
  const QStringList kids{"Kids' Dress", "Kids' Dungarees", "Kids' Raincoat", "Kids' Pyjamas", "Kids' Hoodie",
                         "Baby Romper", "Baby Bonnet", "Kids' Pinafore", "Kids' Shorts", "Kids' Party Dress"};
  // 24 fixed titles, several with accented letters.
  QStringList titles{
      QStringLiteral("Robe portefeuille été"), QStringLiteral("Jupe plissée"), QStringLiteral("Veste cintrée"),
      QStringLiteral("Blouse à volants"), QStringLiteral("Chemise légère en lin"), QStringLiteral("Manteau d'hiver"),
      QStringLiteral("Pantalon à pinces"), QStringLiteral("Robe trapèze"), QStringLiteral("Gilet brodé"),
      QStringLiteral("Combinaison d'été"), QStringLiteral("Abito estivo"), QStringLiteral("Gonna a ruota"),
      QStringLiteral("Giacca sfoderata"), QStringLiteral("Camicia di lino"), QStringLiteral("Vestido cruzado"),
      QStringLiteral("Falda plisada"), QStringLiteral("Blusa de algodón"), QStringLiteral("Chaqueta acolchada"),
      QStringLiteral("Sommerkleid mit Rüschen"), QStringLiteral("Hosenrock für Größe 36–54"),
      QStringLiteral("Übergangsjacke"), QStringLiteral("Mädchenkleid"), QStringLiteral("Crêpe Evening Gown"),
      QStringLiteral("Café Apron")};
  // Every garment with each style, in blocks of twelve per garment: 144 titles.
  for (const QString& garment : garments)
    for (const QString& style : styles) titles << style + QLatin1Char(' ') + garment;
  // Ten children's garments times twelve styles add 120 more, 288 titles with the fixed ones.
  for (const QString& k : kids)
    for (const QString& style : styles) titles << style + QLatin1Char(' ') + k;
  return titles;
}

// Incompressible image data streamed into the file: sizes in the hundreds of
// megabytes never sit in memory.
class NoiseProvider : public QPDFObjectHandle::StreamDataProvider {
public:
  explicit NoiseProvider(qint64 bytes) : _bytes(bytes) {}
  // qpdf calls this when it writes the stream. The generator restarts from the same seed on each
  // call, so the bytes are identical on every call and every run.
  void provideStreamData(QPDFObjGen const&, Pipeline* out) override {
    // One 1 MiB buffer is refilled for each chunk, so memory use stays at 1 MiB whatever _bytes
    // is.
    std::vector<unsigned char> buf(1 << 20);
    // Fixed nonzero seed; a xorshift state of zero would stay zero forever.
    quint64 state = 0x9E3779B97F4A7C15ull;
    for (qint64 left = _bytes; left > 0;) {
      const size_t n = size_t(std::min<qint64>(left, qint64(buf.size())));
      // Each 64-bit xorshift step (shifts 13, 7, 17) yields 8 bytes. The last step copies only
      // what fits: with n = 5, only bytes 0 to 4 are written.
      for (size_t i = 0; i < n; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(buf.data() + i, &state, std::min<size_t>(8, n - i));
      }
      // Chunks go to the pipeline as they are made; finish marks the end once all _bytes are
      // written.
      out->write(buf.data(), n);
      left -= qint64(n);
    }
    out->finish();
  }

private:
  // Exact stream length, equal to Width * Height at one byte per pixel.
  qint64 _bytes;
};

void makeFiller(const QString& path, int megabytes) {
  Builder b;
  // Side of the square image in pixels, one byte each. 10 MB is 10485760 bytes, whose root 3238.2
  // rounds up to 3239, giving 10491121 bytes, slightly more than asked.
  const qint64 side = qint64(std::ceil(std::sqrt(double(qint64(megabytes) << 20))));
  QPDFObjectHandle image = b.pdf().newStream();
  // 8-bit DeviceGray, so the stream holds Width * Height bytes.
  image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /ColorSpace /DeviceGray "
                                            "/BitsPerComponent 8 /Width " +
                                            std::to_string(side) + " /Height " + std::to_string(side) + " >>"));
  // A null filter and null decode parameters store the provider's bytes as they are.
  image.replaceStreamData(std::make_shared<NoiseProvider>(side * side), QPDFObjectHandle::newNull(),
                          QPDFObjectHandle::newNull());
  Content c;
  c.text(72, 720, 20, "Download test file (" + std::to_string(megabytes) + " MB)", true);
  // Scales the unit-square image to 288 points and centres it across the page: (612 - 288) / 2 =
  // 162.
  c.q().cm(288, 0, 0, 288, 162, 200).raw("/Im1 Do").Q();
  QPDFObjectHandle page = b.addPage(612, 792, c);
  // A shallow copy, so /XObject goes into this page's own dictionary and not into the Builder's
  // shared one; the fonts stay shared.
  QPDFObjectHandle res = page.getKey("/Resources").shallowCopy();
  res.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
  res.getKey("/XObject").replaceKey("/Im1", image);
  page.replaceKey("/Resources", res);
  // Written uncompressed, so the file size follows the amount of noise.
  b.write(path, false);
}

// ---------------------------------------------------------------------------
// Library

bool writeThumbnail(const QString& pdfPath, const QString& pngPath) {
  // Renders page 0 at 240 pixels wide over white, with a one-pixel border. Returns false if the
  // PDF does not load, has no pages, or the PNG cannot be saved.
  QPdfDocument doc;
  if (doc.load(pdfPath) != QPdfDocument::Error::None || doc.pageCount() < 1) return false;
  const QSizeF pt = doc.pagePointSize(0);
  const int width = 240;
  // The height keeps the page's aspect ratio, at least 1 pixel: Letter gives 240 * 792 / 612 =
  // 310.6, rounded to 311.
  const QSize size(width, std::max(1, int(std::lround(width * pt.height() / pt.width()))));
  const QImage page = doc.render(0, size);
  QImage out(size, QImage::Format_RGB32);
  out.fill(Qt::white); // QtPdf leaves empty areas transparent
  QPainter painter(&out);
  painter.drawImage(0, 0, page);
  painter.setPen(QColor(0x1d, 0x2a, 0x61));
  // drawRect up to size - 1 keeps the right and bottom edges of the border on the image.
  painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
  painter.end();
  return out.save(pngPath, "PNG");
}

QString randomPassword() {
  // 55 symbols: letters and digits without i, l, o, I, O, 0 and 1, which are easy to confuse.
  // Twelve are drawn from the system generator.
  static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QString out;
  for (int i = 0; i < 12; ++i)
    out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
  return out;
}

bool writeJson(const QString& path, const QJsonObject& o) {
  QFile f(path);
  // Fails if the file cannot be opened or nothing is written; the JSON goes out in indented form.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(QJsonDocument(o).toJson()) > 0;
}

// One hand-made document. id names its files on disk, fileName is recorded only as file_name in
// documents.json, and make writes the PDF to the path it is given.
struct LibraryEntry {
  int id;
  const char* title;
  const char* fileName;
  const char* description;
  std::function<void(const QString&)> make;
};

// Writes all PDFs and thumbnails first, then the three JSON files. Returns 1 at the first failure,
// leaving whatever was already written.
int writeLibrary(const QString& outDir, QString password) {
  QDir dir(outDir);
  // mkpath also creates outDir itself, and succeeds if the folders already exist.
  if (!dir.mkpath("files") || !dir.mkpath("thumbnails")) {
    std::fprintf(stderr, "error: cannot create %s\n", qPrintable(outDir));
    return 1;
  }
  const std::vector<LibraryEntry> entries = {
      {101, "Large-Format Test Sheet (A0)", "large-format-test-sheet.pdf",
       "An A0 sheet with a labelled inch grid, a 1 inch and a 10 cm test square.", makeA0},
      {102, "Tiled Blouse Pattern (Letter/A4)", "tiled-blouse-pattern.pdf",
       "Nine tiles that print on Letter or A4, with a three-level bookmark tree.", makeTiled},
      {103, "Rotated Pages Sampler", "rotated-pages.pdf", "Pages turned by 90, 270 and 180 degrees.", makeRotated},
      {104, "Cropped Sleeve Pattern", "cropped-sleeve.pdf", "Pages whose crop box is smaller than the media box.",
       makeCropBox},
      {105, "Yoke Pattern with Wide Page", "yoke-wide-page.pdf", "Letter pages and one page 17 inches wide.",
       makeWide},
      {106, "Instruction Booklet", "instruction-booklet.pdf", "Three hundred pages of sewing steps.",
       [](const QString& p) { makeBooklet(p, 300); }},
      {107, "Women\\'s Blouse", "womens-blouse.pdf", "A two-page blouse pattern.", makeBlouse},
      {108, "Patch Pocket Template", "patch-pocket.pdf", "A single template without bookmarks.", makePocket},
      {109, "Coat Pattern, Copy-Shop Sheet (A0)", "coat-copy-shop-a0.pdf",
       "Pattern pieces on one A0 sheet, with empty paper between them: print it tiled at home.", makeCopyShopA0},
      {110, "Dress Pattern, Copy-Shop Sheet (36 x 48 in)", "dress-copy-shop-36x48.pdf",
       "Three pattern pieces on a 36 x 48 inch sheet.", makeCopyShop36x48},
      {111, "Layered Bodice (5 sizes)", "layered-bodice.pdf",
       "Sizes XS to XL and the cutting lines on their own layers: Letter pages and an A0 layout.", makeLayered},
  };
  QJsonArray documents;
  int day = 1;
  for (const LibraryEntry& e : entries) {
    // Files on disk are named by id, as files/101.pdf and thumbnails/101.png.
    const QString file = QString("files/%1.pdf").arg(e.id);
    const QString thumb = QString("thumbnails/%1.png").arg(e.id);
    // An exception from make ends the whole run through main's catch.
    e.make(dir.filePath(file));
    if (!writeThumbnail(dir.filePath(file), dir.filePath(thumb))) {
      std::fprintf(stderr, "error: cannot render a thumbnail of %s\n", qPrintable(file));
      return 1;
    }
    // Each entry takes the next day of one month, zero-padded to two digits.
    const QString date = QString("2025-01-%1").arg(day++, 2, 10, QLatin1Char('0'));
    documents.append(QJsonObject{{"id", e.id},
                                 {"title", QString::fromUtf8(e.title)},
                                 {"created_at", date + " 09:00:00"},
                                 {"updated_at", date + " 17:30:00"},
                                 {"description", QString::fromUtf8(e.description)},
                                 {"file", file},
                                 {"file_name", QString::fromUtf8(e.fileName)},
                                 {"thumbnail", thumb}});
    std::printf("%s\n", qPrintable(file));
  }
  // The many small patterns: six sheets and their thumbnails, shared by every generated title.
  for (int v = 0; v < 6; ++v) {
    // Six shared sheets, numbered 1 to 6 in their file names.
    const QString file = QString("files/sheet-%1.pdf").arg(v + 1);
    makePieceSheet(dir.filePath(file), v);
    if (!writeThumbnail(dir.filePath(file), dir.filePath(QString("thumbnails/sheet-%1.png").arg(v + 1)))) {
      std::fprintf(stderr, "error: cannot render a thumbnail of %s\n", qPrintable(file));
      return 1;
    }
  }
  // Same order as makePieceSheet's labels, so pieces[v] names the piece on sheet v + 1.
  static const char* const pieces[] = {"front bodice", "sleeve", "skirt panel", "collar", "patch pocket", "cuff"};
  const QStringList titles = generatedTitles();
  for (int i = 0; i < titles.size(); ++i) {
    // Titles 0 to 11 use sheets 0 to 5 twice, and title 12 starts at sheet 1. So the same style of
    // the next garment, twelve titles on, lands on a different sheet.
    const int v = (i + i / 12) % 6; // neighbours in title order get different sheets
    // The month cycles 1 to 12 and the day 1 to 28 with i, so every generated date exists in every
    // month.
    const QString date = QString("2024-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    // Ids start at 201, above the hand-made 101 to 111. file points at a shared sheet while
    // file_name differs for each title.
    documents.append(QJsonObject{{"id", 201 + i},
                                 {"title", titles.at(i)},
                                 {"created_at", date + " 09:00:00"},
                                 {"updated_at", date + " 17:30:00"},
                                 {"description", QString("A one-page sheet with the %1 piece.").arg(pieces[v])},
                                 {"file", QString("files/sheet-%1.pdf").arg(v + 1)},
                                 {"file_name", QString("pattern-%1.pdf").arg(201 + i)},
                                 {"thumbnail", QString("thumbnails/sheet-%1.png").arg(v + 1)}});
  }
  std::printf("%d generated patterns sharing files/sheet-1.pdf to files/sheet-6.pdf\n", int(titles.size()));
  // An empty --password, or none at all, gets a random one.
  if (password.isEmpty()) password = randomPassword();
  // && stops at the first failed write, so the later JSON files are not attempted.
  const bool ok =
      writeJson(dir.filePath("documents.json"), {{"documents", documents}}) &&
      writeJson(dir.filePath("accounts.json"),
                {{"accounts", QJsonArray{QJsonObject{{"email", "demo@vellmora.example"},
                                                     {"password", password},
                                                     {"lock_after_failures", 5},
                                                     {"device_limit", 3}}}}}) &&
      writeJson(dir.filePath("config.json"), {{"access_token_lifetime", 3600},
                                              {"download_url_lifetime", 300},
                                              {"latest_app_version", "1.0.3"},
                                              {"minimum_app_version_allowed", "1.0.0"}});
  if (!ok) {
    std::fprintf(stderr, "error: cannot write the JSON files in %s\n", qPrintable(outDir));
    return 1;
  }
  return 0;
}

// Prints the usage (after the problem, if any) and ends: 0 when only asked for it.
[[noreturn]] void usage(const char* problem) {
  // An empty problem means help was asked for: the usage goes to stdout and the exit code is 0;
  // otherwise it goes to stderr and the exit code is 2.
  if (*problem) std::fprintf(stderr, "error: %s\n", problem);
  std::fprintf(*problem ? stderr : stdout,
               "usage: vellmora-sample-documents OUTDIR [--password PW]\n"
               "       vellmora-sample-documents --fixture NAME FILE [--pages N] [--megabytes N]\n"
               "       NAME: a0 a0-pieces sheet-36x48 tiled rotated cropbox wide booklet blouse pocket layered filler\n");
  std::exit(*problem ? 2 : 0);
}

} // namespace

int main(int argc, char** argv) {
  // Set before QGuiApplication loads its platform plugin. Offscreen lets the tool run without a
  // display unless the caller chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Drops the program name, leaving only the arguments.
  QStringList args = app.arguments().mid(1);
  // Removes the first occurrence of an option and its value from args. Returns the value, taken as
  // is even if it starts with a dash, or an empty string if the option is absent.
  auto option = [&args](const QString& name) {
    const int i = args.indexOf(name);
    if (i < 0) return QString();
    // An option given last has no value. usage exits, so the lambda never returns from here.
    if (i + 1 >= args.size()) usage("missing value");
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
  };
  // qpdf reports failures by throwing, and both modes run inside this try.
  try {
    // Each option is removed once. A repeated option stays in args and is rejected below as an
    // unknown option.
    const QString fixture = option("--fixture");
    const QString pagesText = option("--pages"), mbText = option("--megabytes"), password = option("--password");
    // What is left is the output path; an unknown option is not one (--help wrote a folder named "--help").
    for (const QString& arg : args)
      if (arg.startsWith(u'-')) usage(arg == u"--help" || arg == u"-h" ? "" : "unknown option");
    // Without --fixture this is library mode; --pages and --megabytes are then ignored and never
    // checked.
    if (fixture.isEmpty()) {
      if (args.size() != 1) usage("one output folder expected");
      return writeLibrary(args.first(), password);
    }
    if (args.size() != 1) usage("one output file expected");
    const QString out = args.first();
    // toInt gives 0 for text that is not a number, which the check below rejects.
    const int pages = pagesText.isEmpty() ? 300 : pagesText.toInt();
    const int megabytes = mbText.isEmpty() ? 10 : mbText.toInt();
    if (pages < 1 || megabytes < 1) usage("--pages and --megabytes must be positive");
    // The makers capture out, pages and megabytes by reference, and the one chosen runs before
    // this scope ends.
    const std::map<QString, std::function<void()>> makers = {
        {"a0", [&] { makeA0(out); }},
        {"a0-pieces", [&] { makeCopyShopA0(out); }},
        {"sheet-36x48", [&] { makeCopyShop36x48(out); }},
        {"tiled", [&] { makeTiled(out); }},
        {"rotated", [&] { makeRotated(out); }},
        {"cropbox", [&] { makeCropBox(out); }},
        {"wide", [&] { makeWide(out); }},
        {"booklet", [&] { makeBooklet(out, pages); }},
        {"blouse", [&] { makeBlouse(out); }},
        {"pocket", [&] { makePocket(out); }},
        {"layered", [&] { makeLayered(out); }},
        {"filler", [&] { makeFiller(out, megabytes); }},
    };
    const auto it = makers.find(fixture);
    // usage exits, so it is never dereferenced past the end.
    if (it == makers.end()) usage("unknown fixture");
    it->second();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
