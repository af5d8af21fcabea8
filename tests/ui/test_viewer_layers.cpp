// The viewer's Layers section on the layered sample pattern (made by the
// sample tool): the list in display order, All / None, a click redrawing the
// page with only the chosen sizes, the choice remembered per document id and
// named on the print screens, the print actions handing over a copy without
// the hidden sizes, and damaged layer properties.
#include "core/common/preferences.h"
#include "core/pdf/layer_choice_store.h"
#include "core/utils/path_utils.h"
#include "support/layered_fixtures.h"
#include "support/test_pdf_builder.h"
#include "ui/app/fonts.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/print_hooks.h"
#include "ui/app/routes.h"
#include "ui/print_shared/print_screen_parts.h"
#include "ui/viewer/pdf_page_view.h"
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
        const QImage image = page->viewer()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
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
};

} // namespace

class TestViewerLayers : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    MemoryPreferences _prefs;
    QString _layered;
    QStringList _multiPaths;
    QStringList _tiledPaths;

private slots:
    void initTestCase() {
        QVERIFY(loadAppFonts());
        setAppDocumentsDirectory(_dir.filePath(QStringLiteral("docs")));
        Preferences::setInstance(&_prefs);
        _layered = _dir.filePath(QStringLiteral("layered.pdf"));
        const QString tool = qEnvironmentVariable("VL_BIN_DIR") + QStringLiteral("/vellmora-sample-documents");
        QCOMPARE(QProcess::execute(tool, {QStringLiteral("--fixture"), QStringLiteral("layered"), _layered}), 0);
        openPrintPreviewMultiplePage() = [this](QWidget*, const QString& path, const QString&, int) {
            _multiPaths.append(path);
        };
        openPrintTiledPage() = [this](QWidget*, const QString& path, const QString&, int) { _tiledPaths.append(path); };
    }
    void cleanupTestCase() {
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

            // The print screens name the layers; the multiple-pages screen gets a copy without the others.
            QCOMPARE(std::unique_ptr<QLabel>(makeLayersLine(QStringLiteral("111")))->text(),
                     QStringLiteral("Layers: M, Cutting lines"));
            w.page->_handlePrintMultiplePages();
            QVERIFY(QTest::qWaitFor([this] { return !_multiPaths.isEmpty(); }, 20000));
            QVERIFY(_multiPaths.last() != _layered);
            QPDF printed;
            printed.processFile(_multiPaths.last().toLocal8Bit().constData());
            for (QPDFPageObjectHelper p : printed.getAllPages()) {
                std::string content;
                for (QPDFObjectHandle s : p.getPageContents()) {
                    auto data = s.getStreamData();
                    content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
                }
                for (const char* hidden : {"/Size0", "/Size1", "/Size3", "/Size4"})
                    QVERIFY2(content.find(hidden) == std::string::npos, hidden);
                QVERIFY(content.find("/Size2") != std::string::npos);
            }
            // Tiles are cut from the same filtered copy.
            w.page->_handlePrintTiledPage();
            QVERIFY(QTest::qWaitFor([this] { return !_tiledPaths.isEmpty(); }, 20000));
            QCOMPARE(_tiledPaths.last(), _multiPaths.last());
        }
        // Another run: the choice comes back for the same document.
        Window again(_layered, QStringLiteral("111"));
        QSignalSpy loaded(again.page, &PdfPreviewPage::layersLoaded);
        QVERIFY(again.loaded(loaded));
        QVERIFY(again.applied());
        QCOMPARE(again.sizesOnScreen(), QStringLiteral("M"));
        QCOMPARE(again.page->layers().shownNamesText(again.page->layerChoice()), QStringLiteral("M, Cutting lines"));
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
};

QTEST_MAIN(TestViewerLayers)
#include "test_viewer_layers.moc"
