// The screens at device pixel ratios 1, 1.5 and 2 (ctest runs this program once per QT_SCALE_FACTOR): at the
// smallest window every part of the sign-in, library and viewer screens lies inside the window, the window
// is drawn at the screen's full resolution, and every picture is drawn from at least as many pixels as it
// covers on the screen (sharp, never an enlarged small bitmap). With VL_SHOTS set, screenshots go there.
#include "core/utils/path_utils.h"
#include "support/app_harness.h"
#include "support/test_pdf_builder.h"
#include "ui/app/fonts.h"
#include "ui/app/theme.h"
#include "ui/library/document_list_page.h"
#include "ui/login/login_page.h"
#include "ui/viewer/pdf_preview_page.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace vl;
using namespace vl::test;

namespace {
qreal expectedScale() {
    bool ok = false;
    const qreal s = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? s : 1.0;
}

// Widgets (shown, not tiny) that stick out of the window.
QStringList outside(QWidget* root) {
    QStringList out;
    const QRect window = root->rect();
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->objectName().isEmpty() || w->width() < 2 || w->height() < 2) continue;
        // Parts of scrolling areas may lie beyond the view: that is what scrolling is for.
        bool scrolled = false;
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (p->objectName() == QLatin1String("qt_scrollarea_viewport")) scrolled = true;
        if (scrolled) continue;
        const QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
        if (!window.contains(r)) out << QStringLiteral("%1 %2,%3 %4x%5").arg(w->objectName()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return out;
}

// Pictures drawn from fewer pixels than they cover.
QStringList blurred(QWidget* root, qreal scale) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(root)) continue;
        const QPixmap p = l->pixmap();
        if (p.isNull()) continue;
        const QSizeF shown = l->hasScaledContents() ? QSizeF(l->contentsRect().size()) : p.deviceIndependentSize();
        const QSizeF needed = shown * scale;
        if (p.width() + 1 < needed.width() || p.height() + 1 < needed.height())
            out << QStringLiteral("%1: %2x%3 px for %4x%5").arg(l->objectName()).arg(p.width()).arg(p.height())
                       .arg(needed.width()).arg(needed.height());
    }
    return out;
}

void checkWindow(QWidget* root, const QString& name) {
    const qreal scale = expectedScale();
    QCOMPARE(root->devicePixelRatioF(), scale);
    const QPixmap shot = root->grab();
    QCOMPARE(shot.devicePixelRatio(), scale);
    QCOMPARE(shot.width(), qRound(root->width() * scale));
    QVERIFY2(outside(root).isEmpty(), qPrintable(name + ": outside the window: " + outside(root).join("; ")));
    QVERIFY2(blurred(root, scale).isEmpty(), qPrintable(name + ": " + blurred(root, scale).join("; ")));
    const QString shots = qEnvironmentVariable("VL_SHOTS");
    if (!shots.isEmpty())
        shot.save(QStringLiteral("%1/%2-scale-%3.png").arg(shots, name, QString::number(scale)));
}
} // namespace

class HiDpiTest : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(loadAppFonts());
        applyAppTheme(*qApp);
        setAppDocumentsDirectory(_dir.filePath("docs"));
        qputenv("XDG_CACHE_HOME", _dir.filePath("cache").toUtf8()); // the library's thumbnail cache
    }

    void screens_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        for (const char* screen : {"login", "library", "viewer"}) {
            QTest::addRow("%s smallest", screen) << QString(screen) << QSize(800, 600);
            QTest::addRow("%s first run", screen) << QString(screen) << QSize(1280, 800);
        }
    }
    void screens() {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        const QString pdf = TestPdfBuilder(3).write(_dir.filePath("pattern.pdf"));
        AppHarness app;
        app.start([&]() -> QWidget* {
            if (screen == "login") return new LoginPage(QVariant());
            if (screen == "library") return new DocumentListPage();
            return new PdfPreviewPage(QVariantMap{{"documentPath", pdf}, {"documentId", "pattern"}});
        });
        app.root->setMinimumSize(800, 600);
        app.root->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        if (screen == "viewer") {
            auto* viewer = qobject_cast<PdfPreviewPage*>(app.page());
            QTRY_VERIFY_WITH_TIMEOUT(viewer->isViewerReady(), 20000);
        }
        QTest::qWait(300);
        checkWindow(app.root.get(), QStringLiteral("%1-%2x%3").arg(screen).arg(size.width()).arg(size.height()));
    }
};

QTEST_MAIN(HiDpiTest)
#include "test_ui_hidpi.moc"
