#include "support/layered_fixtures.h"

#include <QDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <string>
#include <vector>

namespace vl::test {
namespace {

constexpr double kCellSize = 80;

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
    return std::string("q ") + colours[cell % 9] + " rg " + cellRect(cell) + " f Q\n";
}

std::string marked(const std::string& property, const std::string& inner) {
    return "/OC /" + property + " BDC\n" + inner + "EMC\n";
}

// Content outside every layer: a frame and a title.
std::string unlayered(const std::string& title) {
    return "q 0 0 0 RG 2 w 12 12 588 768 re S Q\nBT /F1 16 Tf 40 740 Td (" + title + ") Tj ET\n";
}

class Layered {
public:
    Layered() { _pdf.emptyPDF(); }
    QPDF& pdf() { return _pdf; }

    QPDFObjectHandle group(const std::string& utf8Name) {
        QPDFObjectHandle g = QPDFObjectHandle::newDictionary();
        g.replaceKey("/Type", QPDFObjectHandle::newName("/OCG"));
        g.replaceKey("/Name", QPDFObjectHandle::newUnicodeString(utf8Name));
        g = _pdf.makeIndirectObject(g);
        _groups.push_back(g);
        return g;
    }
    // A group whose name is written as raw bytes (PDFDocEncoding).
    QPDFObjectHandle rawGroup(const std::string& bytes) {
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
        QPDFObjectHandle page = _pdf.makeIndirectObject(parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&_pdf, content));
        QPDFPageDocumentHelper(_pdf).addPage(page, false);
        return page;
    }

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
        props.replaceKey("/OCGs", array(_groups));
        props.replaceKey("/D", d);
        _pdf.getRoot().replaceKey("/OCProperties", props);
    }

    QString write(const QString& path) {
        const std::string file = path.toStdString();
        QPDFWriter w(_pdf, file.c_str());
        w.setDeterministicID(true);
        w.write();
        return path;
    }

private:
    static QPDFObjectHandle propertyDict(const std::map<std::string, QPDFObjectHandle>& properties) {
        QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
        for (const auto& [k, v] : properties) d.replaceKey("/" + k, v);
        return d;
    }

    QPDF _pdf;
    std::vector<QPDFObjectHandle> _groups;
};

QPDFObjectHandle dict(std::initializer_list<std::pair<std::string, QPDFObjectHandle>> entries) {
    QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
    for (const auto& [k, v] : entries) d.replaceKey(k, v);
    return d;
}

QPDFObjectHandle name(const std::string& n) { return QPDFObjectHandle::newName(n); }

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
    return {"ordered", b.write(dir + "/ordered.pdf"), "0\tC\ton\t\n0\tA\ton\t\n0\tB\toff\t\n"};
}

// A parent group with nested sizes, a labelled sub-list and a group the order leaves out.
LayeredFixture nested(const QString& dir) {
    Layered b;
    auto sizes = b.group("Sizes"), xs = b.group("XS"), s = b.group("S"), lines = b.group("Lines");
    auto text = b.group("Text"), note = b.group("Note");
    b.page(unlayered("nested") +
               marked("Sz", cell(0) + marked("Xs", cell(1)) + marked("S", cell(2))) + marked("Li", cell(3)) +
               marked("Tx", cell(4)) + marked("No", cell(5)),
           {{"Sz", sizes}, {"Xs", xs}, {"S", s}, {"Li", lines}, {"Tx", text}, {"No", note}});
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
    props["AnyOn"] = b.pdf().makeIndirectObject(ocmd(both, "/AnyOn"));
    props["AllOn"] = b.pdf().makeIndirectObject(ocmd(both, "/AllOn"));
    props["AnyOff"] = b.pdf().makeIndirectObject(ocmd(both, "/AnyOff"));
    props["AllOff"] = b.pdf().makeIndirectObject(ocmd(both, "/AllOff"));
    props["VE"] = b.pdf().makeIndirectObject(ocmd(
        both, "/AllOff", Layered::array({name("/And"), a, Layered::array({name("/Not"), bb})})));
    props["One"] = b.pdf().makeIndirectObject(ocmd(a, nullptr));
    props["BadVE"] = b.pdf().makeIndirectObject(ocmd(both, "/AllOn", Layered::array({name("/Xor"), a})));
    b.page(unlayered("membership") + marked("A", cell(0)) + marked("B", cell(1)) + marked("AnyOn", cell(2)) +
               marked("AllOn", cell(3)) + marked("AnyOff", cell(4)) + marked("AllOff", cell(5)) +
               marked("VE", cell(6)) + marked("One", cell(7)) + marked("BadVE", cell(8)),
           props);
    b.setProperties(dict({{"/Order", both}}));
    return {"membership", b.write(dir + "/membership.pdf"), "0\tA\ton\t\n0\tB\ton\t\n", true, {8}};
}

// A form XObject with layered content drawn on two pages, a form that is
// itself optional, and an annotation in a layer.
LayeredFixture forms(const QString& dir) {
    Layered b;
    auto a = b.group("A"), bb = b.group("B"), notes = b.group("Notes");
    QPDFObjectHandle shared = b.form(marked("P0", cell(0)) + marked("P1", cell(1)) + cell(6), {{"P0", a}, {"P1", bb}});
    QPDFObjectHandle optional = b.form(cell(3), {});
    optional.getDict().replaceKey("/OC", bb);
    QPDFObjectHandle xobjects = dict({{"/Shared", shared}, {"/Opt", optional}});
    b.page(unlayered("forms 1") + "/Shared Do\n/Opt Do\n", {}, xobjects);
    QPDFObjectHandle second = b.page(unlayered("forms 2") + "q 1 0 0 1 0 -140 cm /Shared Do Q\n", {}, xobjects);
    QPDFObjectHandle appearance = b.form("q 0.2 0.2 0.9 rg 0 0 80 80 re f Q\n", {});
    appearance.getDict().replaceKey("/BBox", Layered::parse("[0 0 80 80]"));
    QPDFObjectHandle annot = b.indirect("<< /Type /Annot /Subtype /Square /F 4 /Rect [320 412 400 492] >>");
    annot.replaceKey("/OC", notes);
    annot.replaceKey("/AP", dict({{"/N", appearance}}));
    second.replaceKey("/Annots", Layered::array({annot}));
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
    c += "/Span << /ActualText (x) >> BDC " + cell(2) + "EMC\n";
    // A move made inside hidden content still moves what follows.
    c += "q /OC /B BDC 1 0 0 1 140 0 cm EMC " + cell(4) + "Q\n";
    c += "BT /F1 18 Tf 40 300 Td /OC /B BDC (Hidden text ) Tj EMC (shown after it) Tj ET\n";
    c += "q 80 0 0 80 40 120 cm /OC /A BDC BI /W 2 /H 2 /CS /G /BPC 8 ID \x20\xe0\x20\xe0 EI EMC Q\n";
    c += "/OC /B BDC\n" + cell(7); // never closed
    b.page(c, {{"A", a}, {"B", bb}});
    b.setProperties(dict({}));
    return {"unbalanced", b.write(dir + "/unbalanced.pdf"), "0\tA\ton\t\n0\tB\ton\t\n"};
}

LayeredFixture damaged(const QString& dir, const QString& fixtureName, const std::function<void(Layered&)>& spoil) {
    Layered b;
    auto a = b.group("A"), bb = b.group("B");
    b.page(unlayered(fixtureName.toStdString()) + marked("A", cell(0)) + marked("B", cell(1)),
           {{"A", a}, {"B", bb}});
    b.setProperties(dict({{"/OFF", Layered::array({bb})}}));
    spoil(b);
    return {fixtureName, b.write(dir + "/" + fixtureName + ".pdf"), QString(), false};
}

} // namespace

QPointF layerCellCentre(int cellIndex) {
    return {40 + (cellIndex % 4) * 140 + kCellSize / 2, 100 + (cellIndex / 4) * 140 + kCellSize / 2};
}

QList<LayeredFixture> writeLayeredFixtures(const QString& dir) {
    QDir().mkpath(dir);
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
        damaged(dir, "damaged-no-default", [&](Layered& b) { props(b).removeKey("/D"); }),
        damaged(dir, "damaged-groups-type",
                [&](Layered& b) { props(b).replaceKey("/OCGs", QPDFObjectHandle::newDictionary()); }),
        damaged(dir, "damaged-order-loop",
                [&](Layered& b) {
                    QPDFObjectHandle order = b.pdf().makeIndirectObject(QPDFObjectHandle::newArray());
                    order.appendItem(props(b).getKey("/OCGs").getArrayItem(0));
                    order.appendItem(order);
                    props(b).getKey("/D").replaceKey("/Order", order);
                }),
        damaged(dir, "damaged-off-type",
                [&](Layered& b) { props(b).getKey("/D").replaceKey("/OFF", QPDFObjectHandle::newName("/B")); }),
    };
}

} // namespace vl::test
