// Longer than most files: every layered fixture is written here with one set of
// page, layer and grid-cell helpers, so each hidden carrier's page reads beside
// the others and all of them draw their cells the same way.
#include "support/layered_fixtures.h"

#include "core/pdf/page_geometry.h"

#include <QDir>

#include <functional>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <string>
#include <vector>

namespace vl::test {
namespace {

// Side of each square cell in points. cellRect places cells 140 points apart, four to a row.
constexpr double kCellSize = 80;

// Cells run left to right, four per row, and rows are measured down from the top of a 792-point
// page. PDF y grows upward, so the rectangle's bottom is 792 - top - 80. Example: cell 5 is column
// 1 of row 1, so x = 180, top = 240, and the result is "180 472 80 80 re".
std::string cellRect(int cell) {
    const double x = 40 + (cell % 4) * 140;
    const double top = 100 + (cell / 4) * 140;
    return std::to_string(int(x)) + " " + std::to_string(int(792 - top - kCellSize)) + " " +
           std::to_string(int(kCellSize)) + " " + std::to_string(int(kCellSize)) + " re";
}

// A filled square in `cell`, each cell its own colour.
std::string cell(int cell) {
    static const char* colours[] = {"0.8 0.1 0.1", "0.1 0.6 0.1", "0.1 0.2 0.8", "0.7 0.5 0.0",
                                    "0.5 0.0 0.6", "0.0 0.5 0.6", "0.3 0.3 0.3", "0.9 0.4 0.6",
                                    "0.4 0.7 0.9"};
    // The nine colours repeat, so cell 9 gets cell 0's colour. q and Q keep the fill colour from
    // reaching later content.
    return std::string("q ") + colours[cell % 9] + " rg " + cellRect(cell) + " f Q\n";
}

std::string marked(const std::string& property, const std::string& inner) {
    // Ties inner to the named entry of the resources' /Properties. inner must end in a newline, as
    // cell() output does.
    return "/OC /" + property + " BDC\n" + inner + "EMC\n";
}

// Content outside every layer: a frame and a title.
std::string unlayered(const std::string& title) {
    // Uses font /F1, which Layered::page always puts in the page resources.
    return "q 0 0 0 RG 2 w 12 12 588 768 re S Q\nBT /F1 16 Tf 40 740 Td (" + title + ") Tj ET\n";
}

// Builds one PDF in memory. group() records every optional content group so that setProperties()
// can list them all in /OCGs. page() appends Letter pages whose /Properties map marked-content
// names to groups, and write() saves the file. setProperties copies the group list at the moment
// it is called, so groups must be created before it.
class Layered {
public:
    // emptyPDF gives a document with an empty page tree, so pages can be added right away.
    Layered() { _pdf.emptyPDF(); }
    QPDF& pdf() { return _pdf; }

    QPDFObjectHandle group(const std::string& utf8Name) {
        QPDFObjectHandle g = QPDFObjectHandle::newDictionary();
        g.replaceKey("/Type", QPDFObjectHandle::newName("/OCG"));
        g.replaceKey("/Name", QPDFObjectHandle::newUnicodeString(utf8Name));
        // Made indirect so that pages, /Order, /OFF and membership dictionaries can all refer to
        // this one object.
        g = _pdf.makeIndirectObject(g);
        _groups.push_back(g);
        return g;
    }
    // A group whose name is written as raw bytes (PDFDocEncoding).
    QPDFObjectHandle rawGroup(const std::string& bytes) {
        // Goes through group() so that the group is still listed in /OCGs, then overwrites its
        // Unicode name with the raw byte string.
        QPDFObjectHandle g = group("");
        g.replaceKey("/Name", QPDFObjectHandle::newString(bytes));
        return g;
    }
    QPDFObjectHandle indirect(const std::string& text) { return _pdf.makeIndirectObject(parse(text)); }
    static QPDFObjectHandle parse(const std::string& text) { return QPDFObjectHandle::parse(text); }

    // A Letter page; `properties` maps property names to groups or membership dictionaries.
    QPDFObjectHandle page(const std::string& content, const std::map<std::string, QPDFObjectHandle>& properties,
                          QPDFObjectHandle xobjects = QPDFObjectHandle::newNull()) {
        QPDFObjectHandle resources = parse(
            "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >>");
        resources.replaceKey("/Properties", propertyDict(properties));
        if (!xobjects.isNull()) resources.replaceKey("/XObject", xobjects);
        // A 612 by 792 point MediaBox is US Letter.
        QPDFObjectHandle page = _pdf.makeIndirectObject(parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&_pdf, content));
        // false appends the page at the end rather than the front.
        QPDFPageDocumentHelper(_pdf).addPage(page, false);
        return page;
    }

    // A form XObject with the full Letter bounding box. Its resources hold only /Properties, so
    // its content can use marked content but has no /F1.
    QPDFObjectHandle form(const std::string& content, const std::map<std::string, QPDFObjectHandle>& properties) {
        QPDFObjectHandle f = QPDFObjectHandle::newStream(&_pdf, content);
        QPDFObjectHandle dict = f.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        dict.replaceKey("/BBox", parse("[0 0 612 792]"));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Properties", propertyDict(properties));
        dict.replaceKey("/Resources", resources);
        return f;
    }

    static QPDFObjectHandle array(const std::vector<QPDFObjectHandle>& items) {
        return QPDFObjectHandle::newArray(items);
    }

    // /OCProperties with every group in /OCGs and `d` as the default configuration.
    void setProperties(QPDFObjectHandle d) {
        QPDFObjectHandle props = QPDFObjectHandle::newDictionary();
        // Lists every group created so far in creation order, whatever /D lists.
        props.replaceKey("/OCGs", array(_groups));
        props.replaceKey("/D", d);
        _pdf.getRoot().replaceKey("/OCProperties", props);
    }

    QString write(const QString& path) {
        const std::string file = path.toStdString();
        QPDFWriter w(_pdf, file.c_str());
        // Deterministic IDs keep the written bytes the same from run to run.
        w.setDeterministicID(true);
        w.write();
        return path;
    }

private:
    static QPDFObjectHandle propertyDict(const std::map<std::string, QPDFObjectHandle>& properties) {
        QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
        // Prefixes each key with '/' to make a PDF name, because callers pass bare names such as
        // "P0".
        for (const auto& [k, v] : properties) d.replaceKey("/" + k, v);
        return d;
    }

    QPDF _pdf;
    std::vector<QPDFObjectHandle> _groups;
};

// Keys come with their leading slash, unlike the keys given to propertyDict.
QPDFObjectHandle dict(std::initializer_list<std::pair<std::string, QPDFObjectHandle>> entries) {
    QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
    for (const auto& [k, v] : entries) d.replaceKey(k, v);
    return d;
}

QPDFObjectHandle name(const std::string& n) { return QPDFObjectHandle::newName(n); }

// Builds an optional content membership dictionary. A null policy omits /P and a null ve omits
// /VE, which leaves both to the reader's defaults.
QPDFObjectHandle ocmd(QPDFObjectHandle ocgs, const char* policy, QPDFObjectHandle ve = QPDFObjectHandle::newNull()) {
    QPDFObjectHandle d = dict({{"/Type", name("/OCMD")}, {"/OCGs", ocgs}});
    if (policy) d.replaceKey("/P", name(policy));
    if (!ve.isNull()) d.replaceKey("/VE", ve);
    return d;
}

// Three groups listed out of order, one off by default.
LayeredFixture ordered(const QString& dir) {
    Layered b;
    auto a = b.group("A"), bb = b.group("B"), c = b.group("C");
    b.page(unlayered("ordered") + marked("P0", cell(0)) + marked("P1", cell(1)) + marked("P2", cell(2)),
           {{"P0", a}, {"P1", bb}, {"P2", c}});
    b.setProperties(dict({{"/Order", Layered::array({c, a, bb})}, {"/OFF", Layered::array({bb})}}));
    // The expected listing has one line per layer: depth, name, on or off, and a lock flag,
    // separated by tabs. It follows /Order (C, A, B) rather than creation order, and B is off
    // through /OFF.
    return {"ordered", b.write(dir + "/ordered.pdf"), "0\tC\ton\t\n0\tA\ton\t\n0\tB\toff\t\n"};
}

// A parent group with nested sizes, a labelled sub-list and a group the order leaves out.
LayeredFixture nested(const QString& dir) {
    Layered b;
    auto sizes = b.group("Sizes"), xs = b.group("XS"), s = b.group("S"), lines = b.group("Lines");
    auto text = b.group("Text"), note = b.group("Note");
    // Xs and S are marked inside Sz's sequence, so they also depend on Sizes.
    b.page(unlayered("nested") +
               marked("Sz", cell(0) + marked("Xs", cell(1)) + marked("S", cell(2))) + marked("Li", cell(3)) +
               marked("Tx", cell(4)) + marked("No", cell(5)),
           {{"Sz", sizes}, {"Xs", xs}, {"S", s}, {"Li", lines}, {"Tx", text}, {"No", note}});
    // The array after Sizes holds its children, and the last array is labelled by the string
    // "Extras". The expected listing drops that label and puts Note at depth 1 under Lines. Text
    // is left out of /Order and comes last at depth 0.
    b.setProperties(dict({{"/Order", Layered::array({sizes, Layered::array({xs, s}), lines,
                                                     Layered::array({QPDFObjectHandle::newString("Extras"), note})})},
                          {"/OFF", Layered::array({s})}}));
    return {"nested", b.write(dir + "/nested.pdf"),
            "0\tSizes\ton\t\n1\tXS\ton\t\n1\tS\toff\t\n0\tLines\ton\t\n1\tNote\ton\t\n0\tText\ton\t\n"};
}

// Sizes as radio buttons, everything off but M.
LayeredFixture radio(const QString& dir) {
    Layered b;
    auto s = b.group("S"), m = b.group("M"), l = b.group("L"), cut = b.group("Cutting lines");
    b.page(unlayered("radio") + marked("S", cell(0)) + marked("M", cell(1)) + marked("L", cell(2)) +
               marked("C", cell(3)),
           {{"S", s}, {"M", m}, {"L", l}, {"C", cut}});
    // BaseState /OFF turns off every group not named in /ON, so only M and Cutting lines start on.
    // S, M and L form one radio-button set.
    b.setProperties(dict({{"/BaseState", name("/OFF")},
                          {"/ON", Layered::array({m, cut})},
                          {"/Order", Layered::array({s, m, l, cut})},
                          {"/RBGroups", Layered::array({Layered::array({s, m, l})})}}));
    return {"radio", b.write(dir + "/radio.pdf"), "0\tS\toff\t\n0\tM\ton\t\n0\tL\toff\t\n0\tCutting lines\ton\t\n"};
}

// A locked group (on) and a locked group (off).
LayeredFixture locked(const QString& dir) {
    Layered b;
    auto cut = b.group("Cut"), a = b.group("A"), hidden = b.group("Hidden");
    b.page(unlayered("locked") + marked("C", cell(0)) + marked("A", cell(1)) + marked("H", cell(2)),
           {{"C", cut}, {"A", a}, {"H", hidden}});
    // Cut is on and locked, and Hidden is off and locked, so both expected lines carry the lock
    // flag.
    b.setProperties(dict({{"/OFF", Layered::array({hidden})}, {"/Locked", Layered::array({cut, hidden})}}));
    return {"locked", b.write(dir + "/locked.pdf"), "0\tCut\ton\tlocked\n0\tA\ton\t\n0\tHidden\toff\tlocked\n"};
}

// Membership dictionaries: every policy, a visibility expression, a malformed one.
LayeredFixture membership(const QString& dir) {
    Layered b;
    auto a = b.group("A"), bb = b.group("B");
    auto both = Layered::array({a, bb});
    std::map<std::string, QPDFObjectHandle> props = {
        {"A", a},
        {"B", bb},
        {"AnyOn", b.indirect("<< >>")},
    };
    // Each policy combines A and B, both on by default. By the PDF rules, AnyOn and AllOn are then
    // visible, and AnyOff and AllOff are hidden.
    props["AnyOn"] = b.pdf().makeIndirectObject(ocmd(both, "/AnyOn"));
    props["AllOn"] = b.pdf().makeIndirectObject(ocmd(both, "/AllOn"));
    props["AnyOff"] = b.pdf().makeIndirectObject(ocmd(both, "/AnyOff"));
    props["AllOff"] = b.pdf().makeIndirectObject(ocmd(both, "/AllOff"));
    // The expression A and not B; a present /VE decides visibility in place of /OCGs and /P.
    props["VE"] = b.pdf().makeIndirectObject(ocmd(
        both, "/AllOff", Layered::array({name("/And"), a, Layered::array({name("/Not"), bb})})));
    // With no /P the PDF default policy AnyOn applies, here to the single group A.
    props["One"] = b.pdf().makeIndirectObject(ocmd(a, nullptr));
    // /Xor is not a visibility expression operator, so this expression is malformed.
    props["BadVE"] = b.pdf().makeIndirectObject(ocmd(both, "/AllOn", Layered::array({name("/Xor"), a})));
    b.page(unlayered("membership") + marked("A", cell(0)) + marked("B", cell(1)) + marked("AnyOn", cell(2)) +
               marked("AllOn", cell(3)) + marked("AnyOff", cell(4)) + marked("AllOff", cell(5)) +
               marked("VE", cell(6)) + marked("One", cell(7)) + marked("BadVE", cell(8)),
           props);
    b.setProperties(dict({{"/Order", both}}));
    // The fourth field is true, as it is for the damaged fixtures that read leniently. {8} is the
    // cell that BadVE draws.
    return {"membership", b.write(dir + "/membership.pdf"), "0\tA\ton\t\n0\tB\ton\t\n", true, {8}};
}

// A form XObject with layered content drawn on two pages, a form that is
// itself optional, and an annotation in a layer.
LayeredFixture forms(const QString& dir) {
    Layered b;
    auto a = b.group("A"), bb = b.group("B"), notes = b.group("Notes");
    // One form draws A's cell 0, B's cell 1 and the unlayered cell 6. Both pages draw it through
    // the same /XObject dictionary.
    QPDFObjectHandle shared = b.form(marked("P0", cell(0)) + marked("P1", cell(1)) + cell(6), {{"P0", a}, {"P1", bb}});
    QPDFObjectHandle optional = b.form(cell(3), {});
    // /OC on the form's own dictionary puts the whole form in B.
    optional.getDict().replaceKey("/OC", bb);
    QPDFObjectHandle xobjects = dict({{"/Shared", shared}, {"/Opt", optional}});
    b.page(unlayered("forms 1") + "/Shared Do\n/Opt Do\n", {}, xobjects);
    // The second page shifts the shared form 140 points down, one grid row.
    QPDFObjectHandle second = b.page(unlayered("forms 2") + "q 1 0 0 1 0 -140 cm /Shared Do Q\n", {}, xobjects);
    QPDFObjectHandle appearance = b.form("q 0.2 0.2 0.9 rg 0 0 80 80 re f Q\n", {});
    appearance.getDict().replaceKey("/BBox", Layered::parse("[0 0 80 80]"));
    // /F 4 is the Print flag. The annotation's /OC puts it in Notes.
    QPDFObjectHandle annot = b.indirect("<< /Type /Annot /Subtype /Square /F 4 /Rect [320 412 400 492] >>");
    annot.replaceKey("/OC", notes);
    annot.replaceKey("/AP", dict({{"/N", appearance}}));
    second.replaceKey("/Annots", Layered::array({annot}));
    // An empty default configuration leaves every group on. With no /Order, the expected listing
    // follows /OCGs, which is creation order.
    b.setProperties(dict({}));
    return {"forms", b.write(dir + "/forms.pdf"), "0\tA\ton\t\n0\tB\ton\t\n0\tNotes\ton\t\n"};
}

// Names in UTF-16 and in PDFDocEncoding.
LayeredFixture names(const QString& dir) {
    Layered b;
    auto u = b.group("Größe 38 – Ω"), p = b.rawGroup("\xC4rmel \x84 Schnitt"); // PDFDoc: Ä, em dash
    b.page(unlayered("names") + marked("U", cell(0)) + marked("P", cell(1)), {{"U", u}, {"P", p}});
    b.setProperties(dict({{"/OFF", Layered::array({p})}}));
    return {"names", b.write(dir + "/names.pdf"), "0\tGröße 38 – Ω\ton\t\n0\tÄrmel — Schnitt\toff\t\n"};
}

// Sequences that do not nest cleanly, state changed inside hidden content,
// text sharing a text object with hidden text, an inline image in a layer.
LayeredFixture unbalanced(const QString& dir) {
    Layered b;
    auto a = b.group("A"), bb = b.group("B");
    std::string c = unlayered("unbalanced");
    c += "/OC /A BDC\n" + cell(0) + "/OC /B BDC\n" + cell(1) + "EMC\nEMC\nEMC\n"; // one EMC too many
    // /Span is an ordinary tag, not optional content, so cell 2 does not depend on any group.
    c += "/Span << /ActualText (x) >> BDC " + cell(2) + "EMC\n";
    // A move made inside hidden content still moves what follows.
    c += "q /OC /B BDC 1 0 0 1 140 0 cm EMC " + cell(4) + "Q\n";
    // The text shown after EMC continues from where the hidden Tj left the text position.
    c += "BT /F1 18 Tf 40 300 Td /OC /B BDC (Hidden text ) Tj EMC (shown after it) Tj ET\n";
    // An inline image scaled to 80 points at x 40, y 120, inside A.
    c += "q 80 0 0 80 40 120 cm /OC /A BDC BI /W 2 /H 2 /CS /G /BPC 8 ID \x20\xe0\x20\xe0 EI EMC Q\n";
    c += "/OC /B BDC\n" + cell(7); // never closed
    b.page(c, {{"A", a}, {"B", bb}});
    b.setProperties(dict({}));
    return {"unbalanced", b.write(dir + "/unbalanced.pdf"), "0\tA\ton\t\n0\tB\ton\t\n"};
}

// A broken structure: read leniently when `expectedList` is given, otherwise unreadable.
LayeredFixture damaged(const QString& dir, const QString& fixtureName, const std::function<void(Layered&)>& spoil,
                       const QString& expectedList = QString()) {
    // The same two-group page with B off each time; spoil then changes the document before it is
    // written. An empty expectedList makes the fourth field false.
    Layered b;
    auto a = b.group("A"), bb = b.group("B");
    b.page(unlayered(fixtureName.toStdString()) + marked("A", cell(0)) + marked("B", cell(1)),
           {{"A", a}, {"B", bb}});
    b.setProperties(dict({{"/OFF", Layered::array({bb})}}));
    spoil(b);
    return {fixtureName, b.write(dir + "/" + fixtureName + ".pdf"), expectedList, !expectedList.isEmpty()};
}

// ---- carriers of hidden content ----

// A Letter page with a frame; what `hidden` draws is the only thing in its colour.
std::string frame() { return "q 0 0 0 RG 2 w 12 12 588 768 re S Q\n"; }

std::string rgb(const QColor& c) {
    // pdfNumber formats each component in the range 0 to 1. The trailing space lets callers append
    // the next operator directly.
    return vl::pdfNumber(c.redF()) + " " + vl::pdfNumber(c.greenF()) + " " + vl::pdfNumber(c.blueF()) + " rg ";
}

// A 240-point square with its corner at 150,300, the area each carrier paints in its colour.
std::string square(const QColor& c) { return "q " + rgb(c) + "150 300 240 240 re f Q\n"; }

// A 1 by 1 RGB image whose single pixel is the colour, so scaling it fills a square. It uses 8-bit
// components, one byte per channel.
QPDFObjectHandle imageOf(QPDF& pdf, const QColor& c) {
    std::string pixel = {char(c.red()), char(c.green()), char(c.blue())};
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, pixel);
    image.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(1));
    image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(1));
    image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return image;
}

// A Type 3 font whose glyph "a" is a 1000-unit square drawn by `glyph` (after d0).
QPDFObjectHandle type3Font(Layered& b, const std::string& glyph, QPDFObjectHandle properties) {
    // d0 sets a width of 1000 units and lets the glyph set its own colour. FontMatrix 0.001 maps
    // 1000 glyph units to one text-space unit, so at 240 Tf the glyph is a 240-point square.
    QPDFObjectHandle proc = QPDFObjectHandle::newStream(&b.pdf(), "1000 0 d0\n" + glyph);
    QPDFObjectHandle font = Layered::parse("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
                                           "/FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 /LastChar 97 "
                                           "/Widths [1000] /Encoding << /Type /Encoding /Differences [97 /a] >> >>");
    font.replaceKey("/CharProcs", dict({{"/a", proc}}));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    // A null properties leaves the glyph resources empty.
    if (!properties.isNull()) resources.replaceKey("/Properties", properties);
    font.replaceKey("/Resources", resources);
    return b.pdf().makeIndirectObject(font);
}

// Every carrier page maps /S to group Shown and /H to group Hidden. write() turns Hidden off and
// records the colour together with shownLayers, which defaults to Hidden.
struct CarrierBuild {
    Layered b;
    QPDFObjectHandle shown, hidden;
    CarrierBuild() {
        shown = b.group("Shown");
        hidden = b.group("Hidden");
    }
    // Unlike Layered::page, this takes the caller's resources and adds /S, /H and /F1 to them,
    // creating /Properties and /Font when they are absent. The frame is put before the content.
    QPDFObjectHandle page(const std::string& content, QPDFObjectHandle resources) {
        QPDFObjectHandle props = resources.getKey("/Properties");
        if (!props.isDictionary()) {
            props = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/Properties", props);
        }
        props.replaceKey("/S", shown);
        props.replaceKey("/H", hidden);
        QPDFObjectHandle fonts = resources.getKey("/Font");
        if (!fonts.isDictionary()) {
            fonts = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/Font", fonts);
        }
        fonts.replaceKey("/F1",
                         Layered::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        QPDFObjectHandle page =
            b.pdf().makeIndirectObject(Layered::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&b.pdf(), frame() + content));
        QPDFPageDocumentHelper(b.pdf()).addPage(page, false);
        return page;
    }
    QPDFObjectHandle form(const std::string& content, QPDFObjectHandle resources, const char* bbox = "[0 0 612 792]") {
        QPDFObjectHandle f = QPDFObjectHandle::newStream(&b.pdf(), content);
        QPDFObjectHandle d = f.getDict();
        d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        d.replaceKey("/BBox", Layered::parse(bbox));
        d.replaceKey("/Resources", resources);
        return f;
    }
    // For forms, patterns and fonts, whose own resources need /Properties to resolve /H.
    QPDFObjectHandle hiddenProps() { return dict({{"/H", hidden}, {"/S", shown}}); }
    CarrierFixture write(const QString& dir, const QString& name, const QColor& colour,
                         QStringList shownLayers = {"Hidden"}) {
        b.setProperties(dict({{"/OFF", Layered::array({hidden})}}));
        return {name, b.write(dir + "/carrier-" + name + ".pdf"), colour, shownLayers, true};
    }
};

// groups is a space-separated list drawn from G1, G2 and G3; any other name throws from map::at.
// ve is the text of a visibility expression that uses the same names, or empty for none.
CarrierFixture membershipCarrier(const QString& dir, const QString& name, const QColor& colour, const char* policy,
                                 const std::string& groups, const std::string& ve, const QStringList& shownLayers) {
    Layered b;
    auto g1 = b.group("G1"), g2 = b.group("G2"), g3 = b.group("G3");
    auto groupByName = std::map<std::string, QPDFObjectHandle>{{"G1", g1}, {"G2", g2}, {"G3", g3}};
    QPDFObjectHandle ocgs = QPDFObjectHandle::newArray();
    for (const QString& g : QString::fromStdString(groups).split(u' ', Qt::SkipEmptyParts))
        ocgs.appendItem(groupByName.at(g.toStdString()));
    QPDFObjectHandle veObject = QPDFObjectHandle::newNull();
    if (!ve.empty()) {
        std::string text = ve;
        // Replaces each group name in ve with a reference to that group's object number. The
        // search restarts from the beginning each time, and this ends because the replacement text
        // never contains the name again.
        for (const auto& [gname, g] : groupByName)
            for (size_t at = text.find(gname); at != std::string::npos; at = text.find(gname))
                text.replace(at, gname.size(), std::to_string(g.getObjectID()) + " 0 R");
        // Parsing against this document makes the references resolve to the indirect groups.
        veObject = QPDFObjectHandle::parse(&b.pdf(), text);
    }
    QPDFObjectHandle md = b.pdf().makeIndirectObject(ocmd(ocgs, policy, veObject));
    b.page(frame() + marked("M", square(colour)), {{"M", md}});
    // By default G1 is on and G2 and G3 are off.
    b.setProperties(dict({{"/OFF", Layered::array({g2, g3})}}));
    return {name, b.write(dir + "/carrier-" + name + ".pdf"), colour, shownLayers, true};
}

} // namespace

QList<CarrierFixture> writeCarrierFixtures(const QString& dir) {
    // Creates dir and any missing parents.
    QDir().mkpath(dir);
    QList<CarrierFixture> out;
    {
        CarrierBuild c;
        // The simplest carrier: the square is marked hidden directly in the page content.
        c.page(marked("H", square(QColor(230, 0, 0))), QPDFObjectHandle::newDictionary());
        out.append(c.write(dir, "page-content", QColor(230, 0, 0)));
    }
    {
        // Three forms deep, the innermost drawn twice through one shared outer form.
        CarrierBuild c;
        const QColor colour(0, 170, 0);
        QPDFObjectHandle inner = c.form(marked("H", "q " + rgb(colour) + "100 300 120 240 re f Q\n"), dict({{"/Properties", c.hiddenProps()}}));
        QPDFObjectHandle middle = c.form("/In Do\n", dict({{"/XObject", dict({{"/In", inner}})}}));
        QPDFObjectHandle outer = c.form("/Mid Do\n", dict({{"/XObject", dict({{"/Mid", middle}})}}));
        // The outer form is drawn twice, the second time shifted 200 points right, so the
        // innermost hidden bar appears in two places.
        c.page("/Out Do q 1 0 0 1 200 0 cm /Out Do Q\n", dict({{"/XObject", dict({{"/Out", outer}})}}));
        out.append(c.write(dir, "nested-forms", colour));
    }
    {
        CarrierBuild c;
        const QColor colour(0, 0, 230);
        // A coloured tiling pattern whose whole 20-point tile lies in the hidden layer, so the
        // colour reaches the square only through the pattern.
        QPDFObjectHandle pattern = QPDFObjectHandle::newStream(&c.b.pdf(), marked("H", rgb(colour) + "0 0 20 20 re f\n"));
        pattern.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Pattern"));
        for (const auto& [k, v] : std::map<std::string, std::string>{{"/PatternType", "1"}, {"/PaintType", "1"},
                                                                     {"/TilingType", "1"}, {"/BBox", "[0 0 20 20]"},
                                                                     {"/XStep", "20"}, {"/YStep", "20"}})
            pattern.getDict().replaceKey(k, Layered::parse(v));
        pattern.getDict().replaceKey("/Resources", dict({{"/Properties", c.hiddenProps()}}));
        c.page("q /Pattern cs /P1 scn 150 300 240 240 re f Q\n", dict({{"/Pattern", dict({{"/P1", pattern}})}}));
        out.append(c.write(dir, "pattern-cell", colour));
    }
    {
        CarrierBuild c;
        const QColor colour(220, 0, 220);
        // The glyph sets the colour and marks its square hidden, so the layer sits inside the
        // font's glyph procedure.
        QPDFObjectHandle font = type3Font(c.b, rgb(colour) + marked("H", "0 0 1000 1000 re f\n"), c.hiddenProps());
        c.page("BT /T3 240 Tf 150 300 Td (a) Tj ET\n", dict({{"/Font", dict({{"/T3", font}})}}));
        out.append(c.write(dir, "type3-glyph", colour));
    }
    {
        // Hidden text in a Type 3 font (a renderer may ignore an invisible
        // rendering mode for such fonts).
        CarrierBuild c;
        const QColor colour(0, 190, 190);
        QPDFObjectHandle font = type3Font(c.b, rgb(colour) + "0 0 1000 1000 re f\n", QPDFObjectHandle::newNull());
        // Here the glyph itself is unlayered, and the text that draws it is marked hidden.
        c.page(marked("H", "BT /T3 240 Tf 150 300 Td (a) Tj ET\n"), dict({{"/Font", dict({{"/T3", font}})}}));
        out.append(c.write(dir, "type3-text", colour));
    }
    {
        // A luminosity soft mask whose only white is in the hidden layer.
        CarrierBuild c;
        const QColor colour(255, 128, 0);
        // The mask group is white only inside H. With H off, the luminosity mask stays black and
        // masks out the whole square.
        QPDFObjectHandle group = c.form(marked("H", "1 g 0 0 612 792 re f\n"), dict({{"/Properties", c.hiddenProps()}}));
        group.getDict().replaceKey("/Group", Layered::parse("<< /S /Transparency /CS /DeviceRGB >>"));
        QPDFObjectHandle gs = dict({{"/Type", QPDFObjectHandle::newName("/ExtGState")},
                                    {"/SMask", dict({{"/S", QPDFObjectHandle::newName("/Luminosity")}, {"/G", group}})}});
        c.page("q /GS1 gs " + rgb(colour) + "150 300 240 240 re f Q\n", dict({{"/ExtGState", dict({{"/GS1", gs}})}}));
        out.append(c.write(dir, "soft-mask", colour));
    }
    {
        CarrierBuild c;
        const QColor colour(150, 75, 0);
        QPDFObjectHandle appearance =
            c.form("q " + rgb(colour) + "0 0 240 240 re f Q\n", QPDFObjectHandle::newDictionary(), "[0 0 240 240]");
        QPDFObjectHandle annot = c.b.indirect("<< /Type /Annot /Subtype /Square /F 4 /Rect [150 300 390 540] >>");
        // The whole annotation is optional through /OC, and its appearance is unlayered.
        annot.replaceKey("/OC", c.hidden);
        annot.replaceKey("/AP", dict({{"/N", appearance}}));
        c.page("", QPDFObjectHandle::newDictionary()).replaceKey("/Annots", Layered::array({annot}));
        out.append(c.write(dir, "annotation-oc", colour));
    }
    {
        CarrierBuild c;
        const QColor colour(120, 0, 200);
        // This annotation is always drawn, and only the content of its appearance is marked H.
        QPDFObjectHandle appearance = c.form(marked("H", "q " + rgb(colour) + "0 0 240 240 re f Q\n"),
                                             dict({{"/Properties", c.hiddenProps()}}), "[0 0 240 240]");
        QPDFObjectHandle annot = c.b.indirect("<< /Type /Annot /Subtype /Square /F 4 /Rect [150 300 390 540] >>");
        annot.replaceKey("/AP", dict({{"/N", appearance}}));
        c.page("", QPDFObjectHandle::newDictionary()).replaceKey("/Annots", Layered::array({annot}));
        out.append(c.write(dir, "annotation-content", colour));
    }
    {
        CarrierBuild c;
        const QColor colour(0, 100, 255);
        QPDFObjectHandle image = imageOf(c.b.pdf(), colour);
        // /OC on the image's dictionary makes the image XObject optional.
        image.getDict().replaceKey("/OC", c.hidden);
        c.page("q 240 0 0 240 150 300 cm /Im1 Do Q\n", dict({{"/XObject", dict({{"/Im1", image}})}}));
        out.append(c.write(dir, "image-oc", colour));
    }
    {
        CarrierBuild c;
        const QColor colour(255, 0, 128);
        std::string pixel = {char(colour.red()), char(colour.green()), char(colour.blue())};
        // /CS /RGB is the inline-image abbreviation of DeviceRGB.
        c.page(marked("H", "q 240 0 0 240 150 300 cm BI /W 1 /H 1 /CS /RGB /BPC 8 ID " + pixel + " EI Q\n"),
               QPDFObjectHandle::newDictionary());
        out.append(c.write(dir, "inline-image", colour));
    }
    {
        // Sequences nested in every order: inside a shown layer and a tag, one
        // opened inside a text object and closed after it.
        CarrierBuild c;
        const QColor colour(128, 200, 0);
        // A hidden square inside a shown layer and an /Artifact tag, closed in reverse order. Then
        // hidden text whose sequence opens inside BT and closes after ET.
        c.page("/OC /S BDC /Artifact BMC /OC /H BDC " + square(colour) + "EMC EMC EMC\n" + "BT /F1 60 Tf " +
                   rgb(colour) + "150 200 Td /OC /H BDC (HIDDEN) Tj ET EMC\n",
               QPDFObjectHandle::newDictionary());
        out.append(c.write(dir, "nested-marks", colour));
    }
    {
        // An invisible (OCR) text layer drawn by a form that inherits the
        // rendering mode: hidden text before it must not make it ink.
        CarrierBuild c;
        const QColor colour(0, 150, 255);
        QPDFObjectHandle text = c.form("BT /F1 60 Tf " + rgb(colour) + "150 400 Td /OC /H BDC (x) Tj EMC (OCR TEXT) Tj ET\n"
                                       "BT /F1 60 Tf 150 300 Td /OC /H BDC (y) ' EMC (MORE) Tj ET\n",
                                       dict({{"/Properties", c.hiddenProps()},
                                             {"/Font", dict({{"/F1", Layered::parse("<< /Type /Font /Subtype /Type1 "
                                                                                    "/BaseFont /Helvetica >>")}})}}));
        // 3 Tr sets invisible text rendering before the form runs, and the form's text inherits
        // it. With no q and Q around it, the page's own text after the form also keeps it.
        c.page("3 Tr /Ocr Do\nBT /F1 60 Tf " + rgb(colour) + "150 200 Td /OC /H BDC (z) Tj EMC (OCR) Tj ET\n",
               dict({{"/XObject", dict({{"/Ocr", text}})}}));
        // Never ink, whatever is chosen.
        CarrierFixture f = c.write(dir, "ocr-text", colour, {"Hidden"});
        f.everShown = false;
        out.append(f);
    }
    // G1 starts on and G2 and G3 start off. So AllOn over G1 and G2 is hidden until G2 is on too,
    // and AnyOn over G2 and G3 shows once G3 is on. AnyOff over G1 and AllOff over G1 and G2 are
    // hidden while G1 stays on.
    out.append(membershipCarrier(dir, "ocmd-all-on", QColor(200, 0, 0), "/AllOn", "G1 G2", "", {"G1", "G2"}));
    out.append(membershipCarrier(dir, "ocmd-any-on", QColor(0, 160, 60), "/AnyOn", "G2 G3", "", {"G3"}));
    out.append(membershipCarrier(dir, "ocmd-any-off", QColor(60, 60, 230), "/AnyOff", "G1", "", {}));
    out.append(membershipCarrier(dir, "ocmd-all-off", QColor(230, 120, 0), "/AllOff", "G1 G2", "", {}));
    // Or G2, Not G1 is false while G1 is on and G2 is off, and becomes true once G2 is turned on.
    out.append(membershipCarrier(dir, "ve-or-not", QColor(180, 0, 180), nullptr, "G1", "[/Or G2 [/Not G1]]", {"G2"}));
    // And G1 G2 needs G2 turned on beside the G1 that is on by default.
    out.append(membershipCarrier(dir, "ve-and", QColor(0, 170, 170), nullptr, "G1", "[/And G1 G2]", {"G1", "G2"}));
    return out;
}


QPointF layerCellCentre(int cellIndex) {
    // The centre of a grid cell, measured from the top of the page as in cellRect. Cell 5 gives
    // (220, 280).
    return {40 + (cellIndex % 4) * 140 + kCellSize / 2, 100 + (cellIndex / 4) * 140 + kCellSize / 2};
}

QList<InkFixture> writeInkFixtures(const QString& dir) {
    QDir().mkpath(dir);
    const std::string black = "q 0 g 60 1400 120 120 re f Q\n"; // near the top-left corner
    QList<InkFixture> out;
    {
        // A stamp printed but not shown on screen, alone in the bottom-right corner.
        CarrierBuild c;
        QPDFObjectHandle appearance =
            c.form("q 0 g 0 0 150 60 re f Q\n", QPDFObjectHandle::newDictionary(), "[0 0 150 60]");
        // /F 36 is Print plus NoView (4 + 32), so the stamp prints but is not shown on screen.
        QPDFObjectHandle annot = c.b.indirect("<< /Type /Annot /Subtype /Stamp /F 36 /Rect [1000 60 1150 120] >>");
        annot.replaceKey("/AP", dict({{"/N", appearance}}));
        QPDFObjectHandle page = c.page(black, QPDFObjectHandle::newDictionary());
        // A 1224 by 1584 point page, so the stamp at x 1000 and the black square sit in opposite
        // corners.
        page.replaceKey("/MediaBox", Layered::parse("[0 0 1224 1584]"));
        page.replaceKey("/Annots", Layered::array({annot}));
        out.append({"print-only-stamp", c.write(dir, "ink-stamp", Qt::black).path});
    }
    {
        // Turned by a /Rotate that is not a multiple of 90 (read as a quarter turn).
        CarrierBuild c;
        QPDFObjectHandle page = c.page("q 0 g 60 60 160 160 re f Q\n", QPDFObjectHandle::newDictionary());
        // A landscape media box that the /Rotate below turns.
        page.replaceKey("/MediaBox", Layered::parse("[0 0 1584 1224]"));
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(100));
        out.append({"rotate-100", c.write(dir, "ink-rotate", Qt::black).path});
    }
    {
        // Content of a hidden layer alone on part of the page.
        CarrierBuild c;
        QPDFObjectHandle page =
            c.page(black + marked("H", "q 0 g 1000 60 150 150 re f Q\n"), QPDFObjectHandle::newDictionary());
        page.replaceKey("/MediaBox", Layered::parse("[0 0 1224 1584]"));
        out.append({"hidden-only-sheet", c.write(dir, "ink-hidden", Qt::black).path});
    }
    return out;
}

QList<LayeredFixture> writeLayeredFixtures(const QString& dir) {
    QDir().mkpath(dir);
    // Looks up /OCProperties again on every call, so each spoiler sees what setProperties wrote.
    // The damaged fixtures replace /OCProperties with a name, drop /D, make /OCGs a single group,
    // loop /Order, put strays in /Order, or make /OFF a name. All but the first still have an
    // expected listing.
    auto props = [](Layered& b) { return b.pdf().getRoot().getKey("/OCProperties"); };
    return {
        ordered(dir),
        nested(dir),
        radio(dir),
        locked(dir),
        membership(dir),
        forms(dir),
        names(dir),
        unbalanced(dir),
        damaged(dir, "damaged-properties-type",
                [&](Layered& b) { b.pdf().getRoot().replaceKey("/OCProperties", QPDFObjectHandle::newName("/B")); }),
        // Read leniently, as common readers do.
        damaged(
            dir, "damaged-no-default", [&](Layered& b) { props(b).removeKey("/D"); }, "0\tA\ton\t\n0\tB\ton\t\n"),
        damaged(
            dir, "damaged-groups-type",
            [&](Layered& b) { props(b).replaceKey("/OCGs", props(b).getKey("/OCGs").getArrayItem(0)); },
            "0\tA\ton\t\n0\tB\toff\t\n"),
        damaged(
            dir, "damaged-order-loop",
            [&](Layered& b) {
                // An indirect array is needed so that the array can contain itself.
                QPDFObjectHandle order = b.pdf().makeIndirectObject(QPDFObjectHandle::newArray());
                order.appendItem(props(b).getKey("/OCGs").getArrayItem(1));
                // The array becomes its own second item, after group B, giving /Order a reference
                // loop.
                order.appendItem(order);
                props(b).getKey("/D").replaceKey("/Order", order);
            },
            "0\tA\ton\t\n0\tB\toff\t\n"),
        damaged(
            dir, "damaged-order-unknown",
            [&](Layered& b) {
                // A group missing from /OCGs, plus a bare integer, both placed in /Order. The
                // expected listing still holds only A and B.
                QPDFObjectHandle stray = b.indirect("<< /Type /OCG /Name (Stray) >>");
                props(b).getKey("/D").replaceKey(
                    "/Order", Layered::array({props(b).getKey("/OCGs").getArrayItem(1), stray,
                                              QPDFObjectHandle::newInteger(7)}));
            },
            "0\tA\ton\t\n0\tB\toff\t\n"),
        damaged(
            dir, "damaged-off-type",
            [&](Layered& b) { props(b).getKey("/D").replaceKey("/OFF", QPDFObjectHandle::newName("/B")); },
            "0\tA\ton\t\n0\tB\ton\t\n"),
    };
}

} // namespace vl::test
