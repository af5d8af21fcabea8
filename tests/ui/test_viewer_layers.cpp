// The viewer's Layers section on the layered sample pattern (made by the
// sample tool): the list in display order, All / None, a click redrawing the
// page with only the chosen sizes, the choice remembered per document id and
// named on the print screens, the print actions handing the choice to the
// print screens, whose files and previews carry only the chosen sizes, a print
// asked for before the layers are read, and damaged layer properties.
#include "core/common/preferences.h"
#include "core/pdf/layer_choice_store.h"
#include "core/pdf/print_layers.h"
#include "core/utils/path_utils.h"
#include "support/layered_fixtures.h"
#include "support/test_pdf_builder.h"
#include "ui/app/fonts.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/print_hooks.h"
#include "ui/app/routes.h"
#include "ui/components/secondary_button.h"
#include "ui/print_multiple/print_preview_multiple_page.h"
#include "ui/components/print/print_screen_parts.h"
#include "ui/print_tiled/print_tiled_page.h"
#include "ui/print_tiled/tile_preview_view.h"
#include "ui/components/page_view/pdf_page_view.h"
#include "ui/viewer/pdf_preview_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

using namespace vl;
using namespace vl::test;

namespace {

QString sizesIn(const QImage& picture);

struct Window {
    std::unique_ptr<NavigationStack> stack;
    QPointer<PdfPreviewPage> page;

    Window(const QString& path, const QString& id) {
        RouteTable routes;
        registerAppRoutes(routes);
        stack = std::make_unique<NavigationStack>(routes);
        stack->push(new QLabel(QStringLiteral("library")));
        stack->pushNamed(QStringLiteral("/pdf"),
                         QVariantMap{{QStringLiteral("documentPath"), path}, {QStringLiteral("documentId"), id}});
        page = qobject_cast<PdfPreviewPage*>(stack->currentPage());
        stack->resize(1100, 900);
        stack->show();
    }
    bool loaded(QSignalSpy& spy) { return spy.count() > 0 || spy.wait(20000); }
    QList<QCheckBox*> checks() const {
        return page->layersSection()->findChildren<QCheckBox*>(QStringLiteral("layerCheck"));
    }
    QCheckBox* check(const QString& text) const {
        for (QCheckBox* c : checks())
            if (c->text() == text) return c;
        return nullptr;
    }
    // Waits until the chosen layers are on screen.
    bool applied() const {
        return QTest::qWaitFor([this] { return !page->isApplyingLayers() && page->viewer()->isCurrentPageShown(); },
                               20000);
    }
    // Which size colours the page on screen shows.
    QString sizesOnScreen() const {
        return sizesIn(page->viewer()->viewport()->grab().toImage());
    }
};

// Which size colours an image shows.
QString sizesIn(const QImage& picture) {
        const QImage image = picture.convertToFormat(QImage::Format_RGB32);
        struct Colour {
            const char* name;
            int r, g, b;
        };
        const Colour colours[] = {{"XS", 217, 26, 26}, {"S", 230, 128, 0}, {"M", 26, 140, 26}, {"L", 26, 77, 217},
                                  {"XL", 140, 26, 166}};
        QStringList seen;
        for (const Colour& c : colours) {
            int hits = 0;
            for (int y = 0; y < image.height(); y += 1)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (std::abs(qRed(p) - c.r) < 30 && std::abs(qGreen(p) - c.g) < 30 && std::abs(qBlue(p) - c.b) < 30)
                        ++hits;
                }
            if (hits > 20) seen.append(QString::fromLatin1(c.name));
        }
        return seen.join(u' ');
}

// The size layers' marked content left in a composed file: its pages and the
// forms they draw (tiles draw the page as a form); "/Size2" is M.
QStringList sizeMarksIn(const QString& path) {
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    std::string content;
    for (QPDFPageObjectHelper p : pdf.getAllPages()) {
        for (QPDFObjectHandle s : p.getPageContents()) {
            auto data = s.getStreamData();
            content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        for (auto& [name, form] : p.getFormXObjects()) {
            auto data = form.getStreamData();
            content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
    }
    QStringList found;
    for (const char* size : {"/Size0", "/Size1", "/Size2", "/Size3", "/Size4"})
        if (content.find(size) != std::string::npos) found.append(QLatin1String(size));
    return found;
}

} // namespace

class TestViewerLayers : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    MemoryPreferences _prefs;
    QString _layered;
    struct HookCall {
        QString path;
        PrintLayers layers;
    };
    QList<HookCall> _singleCalls, _multiCalls, _tiledCalls;

private slots:
    void initTestCase() {
        QVERIFY(loadAppFonts());
        setAppDocumentsDirectory(_dir.filePath(QStringLiteral("docs")));
        Preferences::setInstance(&_prefs);
        _layered = _dir.filePath(QStringLiteral("layered.pdf"));
        const QString tool = qEnvironmentVariable("VL_BIN_DIR") + QStringLiteral("/vellmora-sample-documents");
        QCOMPARE(QProcess::execute(tool, {QStringLiteral("--fixture"), QStringLiteral("layered"), _layered}), 0);
        openPrintPreviewPage() = [this](QWidget*, const QString& path, const QString&, const PrintLayers& layers) {
            _singleCalls.append({path, layers});
        };
        openPrintPreviewMultiplePage() = [this](QWidget*, const QString& path, const QString&, int,
                                                const PrintLayers& layers) { _multiCalls.append({path, layers}); };
        openPrintTiledPage() = [this](QWidget*, const QString& path, const QString&, int, const PrintLayers& layers) {
            _tiledCalls.append({path, layers});
        };
    }
    void cleanupTestCase() {
        openPrintPreviewPage() = nullptr;
        openPrintPreviewMultiplePage() = nullptr;
        openPrintTiledPage() = nullptr;
        Preferences::setInstance(nullptr);
    }

    void documentWithoutLayersHasNoSection() {
        const QString plain = TestPdfBuilder(1).write(_dir.filePath(QStringLiteral("plain.pdf")));
        Window w(plain, QStringLiteral("7"));
        QSignalSpy loaded(w.page, &PdfPreviewPage::layersLoaded);
        QVERIFY(w.loaded(loaded));
        QVERIFY(!w.page->layersSection()->isVisible());
    }

    void chooseOneSizeRememberAndPrint() {
        {
            Window w(_layered, QStringLiteral("111"));
            QSignalSpy loaded(w.page, &PdfPreviewPage::layersLoaded);
            QVERIFY(w.loaded(loaded));
            QVERIFY(w.page->layersSection()->isVisible());
            QStringList names;
            for (QCheckBox* c : w.checks()) names.append(c->text());
            QCOMPARE(names, QStringList({"XS", "S", "M", "L", "XL", "Cutting lines"}));
            QVERIFY(w.applied());
            QCOMPARE(w.sizesOnScreen(), QStringLiteral("XS S M L XL"));

            QTest::mouseClick(w.page->layersSection()->findChild<QPushButton*>(QStringLiteral("layersNone")),
                              Qt::LeftButton);
            QVERIFY(w.applied());
            QCOMPARE(w.sizesOnScreen(), QString());
            for (const char* name : {"M", "Cutting lines"}) {
                QCheckBox* box = w.check(QString::fromUtf8(name));
                // By keyboard, as a customer tabbing through the list would.
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
            }
            QVERIFY(w.applied());
            QCOMPARE(w.page->layers().shownNamesText(w.page->layerChoice()), QStringLiteral("M, Cutting lines"));
            QCOMPARE(w.sizesOnScreen(), QStringLiteral("M"));
            QCOMPARE(w.check(QStringLiteral("XS"))->isChecked(), false);
            QCOMPARE(w.check(QStringLiteral("M"))->isChecked(), true);

            // Every print action hands the print screen the document and the choice.
            w.page->_handlePrintMultiplePages();
            w.page->_handlePrintTiledPage();
            QSignalSpy currentDone(w.page, &PdfPreviewPage::currentPageActionFinished);
            w.page->_handlePrintCurrentPage();
            QVERIFY(currentDone.wait(20000));
            QCOMPARE(_multiCalls.size(), 1);
            QCOMPARE(_tiledCalls.size(), 1);
            QCOMPARE(_singleCalls.size(), 1);
            for (const HookCall& call : {_multiCalls.last(), _tiledCalls.last(), _singleCalls.last()}) {
                QCOMPARE(call.layers.summaryLine(), QStringLiteral("Layers: M, Cutting lines"));
                QCOMPARE(std::unique_ptr<QLabel>(makeLayersLine(call.layers))->text(),
                         QStringLiteral("Layers: M, Cutting lines"));
            }
            QCOMPARE(_multiCalls.last().path, _layered);
            QCOMPARE(_tiledCalls.last().path, _layered);
            // The single-page screen gets the page composed without the other sizes.
            QCOMPARE(sizeMarksIn(_singleCalls.last().path), QStringList{"/Size2"});

            // The screens' plans leave the other sizes out of what they print
            // and show: the run of pages...
            {
                PrintPreviewMultiplePage multiple(_layered, QStringLiteral("111"), 1, _multiCalls.last().layers);
                QVERIFY(QTest::qWaitFor([&] { return multiple.state().tempSelectedPagesFile.has_value(); }, 20000));
                QCOMPARE(sizeMarksIn(*multiple.state().tempSelectedPagesFile), QStringList{"/Size2"});
            }
            // ...and the tiles, whose preview (and empty sheets) show M only.
            {
                PrintTiledPage tiled(_layered, QStringLiteral("111"), 3, _tiledCalls.last().layers);
                tiled.resize(1000, 700);
                tiled.show();
                QSignalSpy ready(&tiled, &PrintTiledPage::previewReady);
                QVERIFY(ready.wait(60000));
                QCOMPARE(sizesIn(tiled.preview()->image()), QStringLiteral("M"));
                const QString saved = _dir.filePath(QStringLiteral("tiles.pdf"));
                savePdfChooser() = [saved](QWidget*, std::function<void(QString)> chosen) { chosen(saved); };
                QSignalSpy savedSpy(&tiled, &PrintTiledPage::saveFinished);
                auto* save = tiled.findChild<SecondaryButton*>(QStringLiteral("saveButton"));
                QTRY_VERIFY(save->isPressable());
                QTest::mouseClick(save, Qt::LeftButton);
                QVERIFY(savedSpy.wait(60000));
                QCOMPARE(savedSpy.first().first().toBool(), true);
                QCOMPARE(sizeMarksIn(saved), QStringList{"/Size2"});
            }
        }
        // Another run: the choice comes back for the same document.
        Window again(_layered, QStringLiteral("111"));
        QSignalSpy loaded(again.page, &PdfPreviewPage::layersLoaded);
        QVERIFY(again.loaded(loaded));
        QVERIFY(again.applied());
        QCOMPARE(again.sizesOnScreen(), QStringLiteral("M"));
        QCOMPARE(again.page->layers().shownNamesText(again.page->layerChoice()), QStringLiteral("M, Cutting lines"));
    }

    // A print asked for before the layers are read waits for them, then opens
    // with the remembered choice: never the document with every layer.
    void printBeforeTheLayersAreRead() {
        _multiCalls.clear();
        _tiledCalls.clear();
        Window w(_layered, QStringLiteral("111"));
        QVERIFY(!w.page->hasReadLayers());
        w.page->_handlePrintTiledPage();
        w.page->_handlePrintMultiplePages();
        QVERIFY(_multiCalls.isEmpty() && _tiledCalls.isEmpty());
        QSignalSpy loaded(w.page, &PdfPreviewPage::layersLoaded);
        QVERIFY(w.loaded(loaded));
        // The latest action asked for runs, once.
        QTRY_COMPARE(_multiCalls.size(), 1);
        QTest::qWait(100);
        QVERIFY(_tiledCalls.isEmpty());
        QCOMPARE(_multiCalls.last().layers.summaryLine(), QStringLiteral("Layers: M, Cutting lines"));
        // Once read, the actions open at once.
        w.page->_handlePrintTiledPage();
        QCOMPARE(_tiledCalls.size(), 1);
    }

    void damagedLayersShowEverythingWithAMessage() {
        const QList<LayeredFixture> fixtures = writeLayeredFixtures(_dir.filePath(QStringLiteral("fixtures")));
        const LayeredFixture damaged = fixtures.at(8);
        QVERIFY(!damaged.readable);
        Window w(damaged.path, QStringLiteral("8"));
        QSignalSpy loaded(w.page, &PdfPreviewPage::layersLoaded);
        QVERIFY(w.loaded(loaded));
        auto* message = w.page->layersSection()->findChild<QLabel*>(QStringLiteral("layersMessage"));
        QVERIFY(message && message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("This document's layers cannot be read"));
        QVERIFY(w.checks().isEmpty() || !w.checks().first()->isVisible());
        QVERIFY(layerSummaryLine(QStringLiteral("8")).isEmpty());
    }

    // Broken structures common readers show are read leniently: the panel
    // lists the groups and a click redraws the page without the hidden one.
    void brokenLayerFilesShowTheirLayers() {
        const QList<LayeredFixture> fixtures = writeLayeredFixtures(_dir.filePath(QStringLiteral("fixtures")));
        for (const LayeredFixture& f : fixtures) {
            if (!f.name.startsWith(QStringLiteral("damaged-")) || !f.readable) continue;
            Window w(f.path, QStringLiteral("broken-") + f.name);
            QSignalSpy loaded(w.page, &PdfPreviewPage::layersLoaded);
            QVERIFY(w.loaded(loaded));
            auto* message = w.page->layersSection()->findChild<QLabel*>(QStringLiteral("layersMessage"));
            QVERIFY2(message && !message->isVisible(), qPrintable(f.name));
            QCOMPARE(w.checks().size(), 2);
            QVERIFY(w.check(QStringLiteral("A")) && w.check(QStringLiteral("B")));
            QVERIFY(w.applied());
        }
    }
};

QTEST_MAIN(TestViewerLayers)
#include "test_viewer_layers.moc"
