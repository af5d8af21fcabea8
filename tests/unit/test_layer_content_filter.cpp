// Removing hidden layers from content streams, byte for byte, and the rules of
// choosing layers (radio groups, locked groups, remembered choices).
#include "core/pdf/pdf_layers.h"

#include <QtTest>

#include <qpdf/QPDF.hh>

using namespace vl;

namespace {

// A document with groups A (on) and B, C (off unless said otherwise); radio
// group [C D]; E locked.
struct Doc {
    // Owns every object below; the handles a to e, and the streams in xobjects, are objects of
    // this document, so they are only used while the Doc lives.
    QPDF pdf;
    // The groups are listed in /OCGs as A, B, C, D, E, so choiceRules reads choice index 0 to 4 as
    // A to E. properties and xobjects are the resource dictionaries handed to the filter.
    QPDFObjectHandle a, b, c, d, e, properties, xobjects;
    DocumentLayers layers;

    Doc() {
        pdf.emptyPDF();
        auto group = [this](const char* name) {
            return pdf.makeIndirectObject(
                QPDFObjectHandle::parse(std::string("<< /Type /OCG /Name (") + name + ") >>"));
        };
        a = group("A"), b = group("B"), c = group("C"), d = group("D"), e = group("E");
        QPDFObjectHandle ocProperties = QPDFObjectHandle::newDictionary();
        ocProperties.replaceKey("/OCGs", QPDFObjectHandle::newArray({a, b, c, d, e}));
        QPDFObjectHandle config = QPDFObjectHandle::newDictionary();
        // Only B and C are off; every group not listed here is on, which gives the default A on, B
        // off, C off, D on, E on.
        config.replaceKey("/OFF", QPDFObjectHandle::newArray({b, c}));
        config.replaceKey("/Locked", QPDFObjectHandle::newArray({e}));
        // C and D form one radio group, so at most one of them may be on.
        config.replaceKey("/RBGroups", QPDFObjectHandle::newArray({QPDFObjectHandle::newArray({c, d})}));
        ocProperties.replaceKey("/D", config);
        pdf.getRoot().replaceKey("/OCProperties", ocProperties);
        // Read only after /OCProperties is attached to the root, so the layers reflect the
        // configuration built above.
        layers = readLayers(pdf);
        // Content streams name layers through these keys: /A is shown and /B hidden under the
        // default choice. C, D and E have no key, so content cannot refer to them.
        properties = QPDFObjectHandle::newDictionary();
        properties.replaceKey("/A", a);
        properties.replaceKey("/B", b);
        QPDFObjectHandle form = QPDFObjectHandle::newStream(&pdf, std::string("0 0 1 1 re f"));
        form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        // The form carries /OC B itself, so drawing it is dropped even with no BDC around the Do.
        form.getDict().replaceKey("/OC", b);
        xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/HiddenForm", form);
        // /Image has no /OC, so it survives unless it is drawn inside hidden content.
        xobjects.replaceKey("/Image", QPDFObjectHandle::newStream(&pdf, std::string("x")));
    }
};

} // namespace

class TestLayerContentFilter : public QObject {
    Q_OBJECT
private slots:
    void filtersContent_data() {
        QTest::addColumn<QByteArray>("content");
        // QByteArray() is null, but QByteArray("") is not: the "anything drawn" row expects a
        // change whose output is empty.
        QTest::addColumn<QByteArray>("expected"); // empty: returned unchanged

        QTest::newRow("visible layer untouched") << QByteArray("/OC /A BDC 0 0 m 1 1 l S EMC") << QByteArray();
        QTest::newRow("EMC without opening kept") << QByteArray("q 1 0 0 RG EMC Q") << QByteArray();
        QTest::newRow("operator names inside strings")
            << QByteArray("BT (/OC /B BDC EMC) Tj ET") << QByteArray();
        QTest::newRow("inline property dictionary is not a layer")
            << QByteArray("/OC << /Type /OCMD >> BDC 0 0 5 5 re f EMC") << QByteArray();
        QTest::newRow("hidden path: construction kept, painting ended without ink")
            << QByteArray("1 w /OC /B BDC 0 0 m 1 1 l S EMC 2 w") << QByteArray("1 w 0 0 m 1 1 l\nn 2 w");
        QTest::newRow("clip inside hidden content stays a clip")
            << QByteArray("q /OC /B BDC 0 0 9 9 re W n 0 0 5 5 re f EMC Q")
            << QByteArray("q 0 0 9 9 re W n 0 0 5 5 re\nn Q");
        QTest::newRow("state changes inside hidden content stay")
            << QByteArray("/OC /B BDC 0.5 g 1 0 0 1 72 0 cm /GS0 gs EMC 0 0 5 5 re f")
            << QByteArray(" 0.5 g 1 0 0 1 72 0 cm /GS0 gs 0 0 5 5 re f");
        QTest::newRow("nested sequences inside a hidden one")
            << QByteArray("/OC /B BDC /Span BMC /OC /A BDC 0 0 9 9 re f EMC EMC EMC 5 w")
            << QByteArray(" 0 0 9 9 re\nn 5 w");
        QTest::newRow("hidden text keeps its advance, invisible")
            << QByteArray("BT /OC /B BDC (x) Tj [(y) 50 (z)] TJ EMC (shown) Tj ET")
            << QByteArray("BT\n3 Tr (x) Tj\n0 Tr\n3 Tr [(y) 50 (z)] TJ\n0 Tr (shown) Tj ET");
        QTest::newRow("text rendering mode restored after q Q, clipping kept")
            << QByteArray("2 Tr q 6 Tr Q BT /OC /B BDC (x) Tj 6 Tr (y) Tj EMC (z) Tj ET")
            << QByteArray("2 Tr q 6 Tr Q BT\n3 Tr (x) Tj\n2 Tr 6 Tr\n7 Tr (y) Tj\n6 Tr (z) Tj ET");
        QTest::newRow("hidden text removed where nothing depends on its advance")
            << QByteArray("BT /OC /B BDC (x) Tj EMC 0 -12 Td (shown) Tj ET")
            << QByteArray("BT 0 -12 Td (shown) Tj ET");
        QTest::newRow("hidden text on a new line: the line still moves, the spacing still set")
            << QByteArray("BT /OC /B BDC (x) ' 1 2 (y) \" EMC ET")
            << QByteArray("BT\nT*\n1 Tw 2 Tc\nT* ET");
        QTest::newRow("an invisible text layer stays invisible after hidden text")
            << QByteArray("3 Tr BT /OC /B BDC (x) Tj EMC (ocr) Tj ET")
            << QByteArray("3 Tr BT\n3 Tr (x) Tj\n3 Tr (ocr) Tj ET");
        QTest::newRow("hidden inline image removed whole")
            << QByteArray("/OC /B BDC q BI /W 1 /H 1 /CS /G /BPC 8 ID \x00 EI Q EMC 1 w", 57)
            << QByteArray(" q Q 1 w");
        QTest::newRow("visible inline image kept byte for byte")
            << QByteArray("/OC /A BDC BI /W 1 /H 1 /BPC 8 /CS /G ID EMC EI EMC /OC /B BDC EMC")
            << QByteArray("/OC /A BDC BI /W 1 /H 1 /BPC 8 /CS /G ID EMC EI EMC");
        QTest::newRow("sequence never closed hides to the end")
            << QByteArray("2 w /OC /B BDC 0 0 10 10 re f 3 w") << QByteArray("2 w 0 0 10 10 re\nn 3 w");
        QTest::newRow("XObject in a hidden layer, drawn outside any sequence")
            << QByteArray("q /HiddenForm Do Q /Image Do") << QByteArray("q Q /Image Do");
        QTest::newRow("anything drawn inside hidden content")
            << QByteArray("/OC /B BDC /Image Do /Sh0 sh /Tag MP /Tag <<>> DP EMC") << QByteArray("");
        // The escaped name resolves to the same /B resource, so the content is hidden.
        QTest::newRow("names written with escapes")
            << QByteArray("/OC /#42 BDC 0 0 1 1 re f EMC") << QByteArray(" 0 0 1 1 re\nn");
        QTest::newRow("removal never joins two tokens")
            << QByteArray("1 w/OC/B BDC 0 0 1 1 re f EMC/OC/B BDC EMC 2 w") << QByteArray("1 w 0 0 1 1 re\nn 2 w");
    }
    void filtersContent() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        Doc doc;
        LayerVisibility visibility(doc.layers, doc.layers.defaultChoice());
        std::string out;
        const bool changed =
            filterContentStream(content.toStdString(), doc.properties, doc.xobjects, visibility, out);
        // A null expected means the filter must report no change; the output is shown if it does.
        if (expected.isNull()) {
            QVERIFY2(!changed, out.c_str());
        } else {
            QVERIFY(changed);
            QCOMPARE(QByteArray::fromStdString(out), expected);
        }
    }

    // A form runs with the text state its caller left: hidden text is removed
    // and no rendering mode is written that could make later text ink.
    void formsKeepTheTextStateTheyInherit() {
        Doc doc;
        LayerVisibility visibility(doc.layers, doc.layers.defaultChoice());
        std::string out;
        QVERIFY(filterContentStream("BT /OC /B BDC (x) Tj EMC (ocr) Tj ET", doc.properties, doc.xobjects, visibility,
                                    out, false));
        QCOMPARE(QByteArray::fromStdString(out), QByteArray("BT (ocr) Tj ET"));
    }

    void choiceRules() {
        Doc doc;
        const DocumentLayers& l = doc.layers;
        QVERIFY(l.isReadable());
        const LayerChoice start = l.defaultChoice(); // A on, B off, C off, D on, E on (locked)
        QCOMPARE(start, LayerChoice({true, false, false, true, true}));
        // Radio group: C on turns D off; locked E does not change.
        QCOMPARE(l.toggled(start, 2, true), LayerChoice({true, false, true, false, true}));
        // E is locked, so toggling it off returns the choice unchanged.
        QCOMPARE(l.toggled(start, 4, false), start);
        // Every group goes off except locked E.
        QCOMPARE(l.allOff(start), LayerChoice({false, false, false, false, true}));
        // All: one member of the radio group stays the one on.
        QCOMPARE(l.allOn(start), LayerChoice({true, true, false, true, true}));
        // When no radio member is on, All turns on C, the first listed, and leaves D off.
        QCOMPARE(l.allOn(l.allOff(start)), LayerChoice({true, true, true, false, true}));
        // A remembered choice for another version of the file falls back to the default.
        QCOMPARE(l.validChoice({true}), start);
        // A remembered choice cannot unlock or break a radio group.
        QCOMPARE(l.validChoice({false, false, true, true, false}), LayerChoice({false, false, true, false, true}));
        QStringList unknown;
        // The named groups are on, the rest off, and locked E stays on; names matching no group
        // are returned through unknown.
        QCOMPARE(l.choiceFromNames({"B", "Z"}, &unknown), LayerChoice({false, true, false, false, true}));
        QCOMPARE(unknown, QStringList({"Z"}));
        // The names of the groups that are on, in /OCGs order and joined by ", ".
        QCOMPARE(l.shownNamesText(l.toggled(start, 1, true)), QStringLiteral("A, B, D, E"));
        QCOMPARE(l.shownNamesText(LayerChoice(5, false)), QStringLiteral("none"));
    }
};

// Runs without creating an application object.
QTEST_APPLESS_MAIN(TestLayerContentFilter)
#include "test_layer_content_filter.moc"
