// The Italian catalogue and the screens in Italian. The catalogue
// (translations/vellmora_it.ts) has no unfinished entry and no translation
// whose placeholders differ from its source. Every screen, opened in Italian at
// the first-run size and at the smallest window, shows no text of the
// catalogue's sources left in English and no text cut off: each label's,
// button's, drop-down's and field hint's text is measured against the room its
// widget has.
#include "core/common/length_units.h"
#include "core/library/library_filter.h"
#include "core/library/library_cache.h"
#include "core/services/api_service.h"
#include "core/utils/path_utils.h"
#include "support/api_session.h"
#include "support/app_harness.h"
#include "support/print_test_support.h"
#include "support/reference_server.h"
#include "support/test_pdf_builder.h"
#include "ui/app/fonts.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/theme.h"
#include "ui/app/translations.h"
#include "ui/components/app_footer.h"
#include "ui/components/base_button.h"
#include "ui/components/print/scale_check.h"
#include "ui/login/login_page.h"
#include "ui/print_multiple/print_preview_multiple_page.h"
#include "ui/print_single/print_preview_page.h"
#include "ui/print_tiled/print_tiled_page.h"
#include "ui/projector/screen_calibration.h"
#include "ui/viewer/pdf_preview_page.h"
#include "ui/viewer/print_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>

using namespace vl;
using namespace vl::test;

namespace {

// One catalogue entry as readCatalogue builds it. The context comes from the last <name> read
// before the entry's <message>.
struct Message {
    QString context;
    QString source;
    QStringList translations; // one, or one per plural form
    QString type;             // "unfinished", "vanished", "obsolete" or empty
};

// Streams the .ts XML and appends a Message only when its <translation> element is reached, so a
// <message> without one is never listed. A file that cannot be opened gives an empty list, which
// catalogueIsComplete reports as "no catalogue read".
QList<Message> readCatalogue(const QString& path) {
    QList<Message> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return out;
    QXmlStreamReader xml(&file);
    QString context;
    // One Message is reused: each <message> start resets it but keeps the current context.
    Message m;
    while (!xml.atEnd()) {
        xml.readNext();
        // Only start elements drive the reader here. End elements and the text between them are
        // skipped, except inside the inner translation loop below.
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        // Every following <message> takes this context until the next <name> is read.
        if (name == u"name") context = xml.readElementText();
        else if (name == u"message") m = Message{context, {}, {}, {}};
        else if (name == u"source") m.source = xml.readElementText();
        else if (name == u"translation") {
            // The type attribute must be read now, while the reader still stands on the
            // <translation> start element. The inner loop moves it on.
            m.type = xml.attributes().value(QLatin1String("type")).toString();
            // A plural entry holds <numerusform>s; a plain one its text.
            QString text;
            // Reads up to the closing </translation>. readElementText leaves the reader on each
            // </numerusform>, so the loop goes on to the next form. Whitespace between forms is
            // gathered into text but dropped once any form was found.
            while (!(xml.isEndElement() && xml.name() == u"translation") && !xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"numerusform") m.translations << xml.readElementText();
                else if (xml.isCharacters()) text += xml.text();
            }
            // A plain entry gets exactly one translation, even when it is empty. An empty
            // <translation> becomes [""], which catalogueIsComplete reports as "no translation".
            if (m.translations.isEmpty()) m.translations << text;
            out << m;
        }
    }
    return out;
}

// Collects %1–%9, %L1 and %n/%Ln markers in sorted order, so reordering between languages is
// allowed but a missing or extra marker is not. For example, "%1 of %2" and "%2 di %1" both give
// [%1, %2].
QStringList placeholders(const QString& text) {
    static const QRegularExpression marker(QStringLiteral("%L?(?:\\d|n)"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();) found << it.next().captured();
    found.sort();
    return found;
}

// Read once, on first use, from the source tree named by VL_SOURCE_DIR. The function-local static
// is shared by every test function and by englishSources.
const QList<Message>& catalogue() {
    static const QList<Message> messages =
        readCatalogue(qEnvironmentVariable("VL_SOURCE_DIR") + QStringLiteral("/translations/vellmora_it.ts"));
    return messages;
}

// An English source shown as it is: the whole text, or, for a source that is
// a start ("Printer: ") or an end (" (locked)"), the start or end of the text.
struct EnglishSource {
    QString source;
    // Anchored, so it must match the whole text and not merely a piece of it.
    QRegularExpression pattern;
};

// Builds one pattern per catalogue entry whose translations differ from its source, so a text
// still equal to such a source is English left on screen.
QList<EnglishSource> englishSources() {
    QList<EnglishSource> out;
    for (const Message& m : catalogue()) {
        if (m.translations.contains(m.source)) continue; // the same in both languages ("OK", "EMAIL")
        // Escaping makes the source's punctuation and brackets literal in the pattern.
        QString pattern = QRegularExpression::escape(m.source);
        pattern.replace(QRegularExpression(QStringLiteral("%L?(?:\\d|n)")), QStringLiteral(".*"));
        // A source ending in a space or colon is a start. It gets a trailing ".*", so "Printer: "
        // matches "Printer: Laser 400". A leading space marks an end, and " (locked)" matches
        // "Pattern (locked)".
        const bool start = m.source.endsWith(u' ') || m.source.endsWith(u':');
        const bool end = m.source.startsWith(u' ');
        pattern = (end ? QStringLiteral(".*") : QString()) + pattern + (start ? QStringLiteral(".*") : QString());
        // DotMatchesEverythingOption lets the added ".*" run across line breaks in multi-line
        // texts.
        out << EnglishSource{m.source,
                             QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                                QRegularExpression::DotMatchesEverythingOption)};
    }
    return out;
}

// Drops single "&" mnemonic markers but keeps "&&" as one literal "&". "&&" is first parked as
// \x01, lone "&" are removed, then \x01 turns back into "&". For example, "Save && &Close" becomes
// "Save & Close".
QString withoutMnemonic(QString text) { return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&'); }

// Every text of `top` a customer meets: visible texts, hints, tooltips and accessible names.
QStringList textsOf(QWidget* top) {
    QStringList out;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        // The top widget is always read, even as a menu that is not open. Children hidden relative
        // to it are skipped.
        if (w != top && !w->isVisibleTo(top)) continue;
        // Empty tooltips and names are collected here too; the removeAll at the end drops them.
        out << w->toolTip() << w->accessibleName() << w->accessibleDescription();
        if (w->isWindow()) out << w->windowTitle();
        if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
        // With the else-if, a widget that is a BaseButton is read only through label() and never
        // also through text().
        if (auto* b = qobject_cast<BaseButton*>(w)) out << b->label();
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) out << withoutMnemonic(b->text());
        if (auto* p = qobject_cast<PrintButton*>(w)) out << p->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) out << e->placeholderText();
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            out << c->placeholderText();
            // Every item is read, not only the current one, since any of them can be chosen.
            for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        }
        if (auto* menu = qobject_cast<QMenu*>(w))
            for (QAction* a : menu->actions()) out << withoutMnemonic(a->text());
    }
    out.removeAll(QString());
    return out;
}

// Each text is reported at most once, with the first source that matches it. The same wording
// often arrives several times (as text and accessible name), hence removeDuplicates. The patterns
// are built once for all rows.
QStringList englishLeft(const QStringList& texts) {
    static const QList<EnglishSource> sources = englishSources();
    QStringList out;
    for (const QString& text : texts)
        for (const EnglishSource& s : sources)
            if (s.pattern.match(text).hasMatch()) {
                out << QStringLiteral("\"%1\" (source \"%2\")").arg(text, s.source);
                break;
            }
    out.removeDuplicates();
    return out;
}

// Names a widget in a fault message: its objectName, or its class name when it has none.
QString where(QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Texts wider (or, wrapped, taller) than the room their widget has.
QStringList cutOff(QWidget* top) {
    QStringList out;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        // Hidden widgets and ones narrower than 2 px are skipped, since the latter have not been
        // laid out.
        if (!w->isVisibleTo(top) || w->width() < 2) continue;
        const auto fault = [&](const QString& text, int needs, int has) {
            // Allows 1 px for rounding: needing 101 px with 100 passes, needing 102 px fails.
            if (needs > has + 1)
                out << QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(where(w), text).arg(needs).arg(has);
        };
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // Rich text is skipped, since measuring its raw markup would not give the shown width.
            if (l->text().isEmpty() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text())) continue;
            if (l->wordWrap()) {
                // A wrapping label cannot be too wide, only too tall. The height it needs at its
                // current width is compared with its height.
                fault(l->text(), l->heightForWidth(l->width()), l->height());
            } else {
                int widest = 0;
                for (const QString& line : l->text().split(u'\n'))
                    widest = std::max(widest, l->fontMetrics().horizontalAdvance(line));
                // Needed width is the widest line plus the margin on both sides plus the indent,
                // where a negative indent (none set) counts as 0. For example, widest 180, margin
                // 4, indent -1 gives needs 188, compared with the contents width.
                fault(l->text(), widest + 2 * l->margin() + std::max(0, l->indent()), l->contentsRect().width());
            }
        } else if (auto* p = qobject_cast<PrintButton*>(w)) {
            fault(p->text(), p->minimumSizeHint().width(), p->width());
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(c);
            option.editable = c->isEditable();
            // The style's edit-field rectangle excludes the frame and drop-down arrow. Only the
            // current text is measured against it.
            const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
            fault(c->currentText(), c->fontMetrics().horizontalAdvance(c->currentText()), field.width());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // A hint shows only in an empty field, so a field with text or without a hint has
            // nothing to measure.
            if (!e->text().isEmpty() || e->placeholderText().isEmpty()) continue;
            const QMargins m = e->textMargins();
            fault(e->placeholderText(), e->fontMetrics().horizontalAdvance(e->placeholderText()),
                  e->contentsRect().width() - m.left() - m.right() - 4);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            auto* tool = qobject_cast<QToolButton*>(w);
            // An icon-only tool button never shows its text, so that text cannot be cut.
            if (b->text().isEmpty() || (tool && !tool->icon().isNull() && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
                continue;
            // The button's own size hint, which includes its text, is its needed width.
            fault(b->text(), b->sizeHint().width(), b->width());
        } else {
            // Other widget types get neither check, not even the parent clipping below.
            continue;
        }
        // A widget with text cut by its parents (scrolling areas aside: scrolling brings it into view).
        QRect shown(QPoint(0, 0), w->size());
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            // Stops at a scroll area's viewport, so text that scrolling can reach is not counted
            // as cut.
            if (p->objectName() == QLatin1String("qt_scrollarea_viewport")) break;
            shown = shown.intersected(QRect(w->mapTo(p, QPoint(0, 0)), w->size()).intersected(p->rect()).translated(-w->mapTo(p, QPoint(0, 0))));
            if (p == top) break;
        }
        // Reports a widget more than 1 px narrower on screen than its own width. For example, a
        // 200 px label inside a parent showing only 150 px gives "…: 150 of its 200 px shown".
        if (shown.width() + 1 < w->width())
            out << QStringLiteral("%1: %2 of its %3 px shown").arg(where(w)).arg(shown.width()).arg(w->width());
    }
    return out;
}

} // namespace

// QtTest runs the slots in declaration order. initTestCase prepares fonts, theme, a temporary home
// for documents and cache, the sample server and test PDFs, then switches to Italian.
// cleanupTestCase switches back to English. Every file the tests write lives under _dir.
class TranslationsTest : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    ReferenceServer _server{ReferenceServer::Library::Sample};
    QString _pdf;
    QString _a0;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(loadAppFonts());
        applyAppTheme(*qApp);
        setAppDocumentsDirectory(_dir.filePath("docs"));
        // Cache writes go into the temporary directory as well.
        qputenv("XDG_CACHE_HOME", _dir.filePath("cache").toUtf8());
        LibraryCache::setPath(_dir.filePath("data/library_cache.json"));
        _pdf = TestPdfBuilder(3).write(_dir.filePath("pattern.pdf"));
        _a0 = _dir.filePath("a0.pdf");
        printtest::writeMarkedPdf(_a0, {QSizeF(2384, 3370)});
        // One fake printer, the same name the scale check dialog is opened with in screens().
        printtest::installFakePrintService({QStringLiteral("Laser 400")});
        QVERIFY2(test::startForApi(_server), qPrintable(_server.errorText()));
        // Two dresses are on this computer, so the library's search and filter find something.
        QFile list(QDir(_server.dataDir()).filePath("documents.json"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QVERIFY(QDir().mkpath(getAppDocumentsDirectory()));
        // The pattern PDF is copied under the file names the app expects for the first two
        // documents whose title contains "Dress". The "on this computer" filter in the library row
        // then finds exactly these two.
        int kept = 0;
        for (const QJsonValue v : QJsonDocument::fromJson(list.readAll()).object().value("documents").toArray()) {
            const QJsonObject d = v.toObject();
            if (kept == 2 || !d.value("title").toString().contains("Dress")) continue;
            const QString id = d.value("id").toVariant().toString();
            QVERIFY(QFile::copy(_pdf, buildFilePath(getAppDocumentsDirectory(),
                                                    _expectedFileName(id, d.value("updated_at").toString()))));
            ++kept;
        }
        QCOMPARE(kept, 2);
        // Italian is installed last, after all setup, and stays on for every following test.
        QVERIFY(installTranslations(QStringLiteral("it")));
    }
    void cleanupTestCase() { installTranslations(QStringLiteral("en")); }

    // Any type attribute (unfinished, vanished, obsolete) is a fault. Every plural form is checked
    // on its own: blank or whitespace-only text, or placeholders differing from the source's as
    // sorted lists.
    void catalogueIsComplete() {
        QVERIFY2(!catalogue().isEmpty(), "no catalogue read");
        QStringList faults;
        for (const Message& m : catalogue()) {
            const QString entry = m.context + QStringLiteral(" \"") + m.source + QLatin1Char('"');
            if (!m.type.isEmpty()) faults << entry + QStringLiteral(": ") + m.type;
            for (const QString& t : m.translations) {
                if (t.trimmed().isEmpty()) faults << entry + QStringLiteral(": no translation");
                else if (placeholders(t) != placeholders(m.source))
                    faults << entry + QStringLiteral(": placeholders %1 in \"%2\"")
                                          .arg(placeholders(t).join(u','), t);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    // The footer's "Language": remembered at once, used from the next start (said when it differs from now).
    void languageChoiceInTheFooter() {
        AppHarness app;
        app.start([] { return new LoginPage(QVariant()); });
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        auto* footer = app.root->findChild<AppFooter*>();
        QVERIFY(footer);
        QVERIFY(footer->footerMenu()->actions().contains(footer->languageMenu()->menuAction()));
        const QList<QAction*> choices = footer->languageMenu()->actions();
        QStringList names;
        for (QAction* a : choices) names << a->text();
        // The first choice is checked because no language preference has been stored yet.
        QCOMPARE(names, (QStringList{"Lingua del sistema", "English", "Italiano"}));
        QVERIFY(choices[0]->isChecked());
        const QString restart = QStringLiteral("La nuova lingua sarà usata al prossimo avvio di Vellmora Lumaret.");

        MessageBar::clearHistory();
        choices[1]->trigger(); // English, while Italian is shown
        QCOMPARE(app.preferences.value("language").toString(), QStringLiteral("en"));
        // QTRY waits, since the message may reach the bar only after the event loop runs.
        QTRY_COMPARE(MessageBar::history(), QStringList{restart});
        QVERIFY(choices[1]->isChecked() && !choices[2]->isChecked());

        MessageBar::clearHistory();
        choices[2]->trigger(); // Italian: what is shown already, nothing to wait for
        QCOMPARE(app.preferences.value("language").toString(), QStringLiteral("it"));
        // Waits before checking that nothing was said, so a message arriving late would still be
        // caught.
        QTest::qWait(100);
        QVERIFY(MessageBar::history().isEmpty());

        choices[0]->trigger(); // the system's (English under the tests' C locale)
        // Choosing the system's language removes the stored key rather than storing a value.
        QVERIFY(!app.preferences.contains("language"));
        QTRY_COMPARE(MessageBar::history(), QStringList{restart});
    }

    // Eight screens, each at the first-run size and at the smallest window, give 16 rows.
    void screens_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        for (const char* screen :
             {"sign-in", "library", "viewer", "print area", "print pages", "print tiled", "scale check", "screen calibration"}) {
            QTest::addRow("%s first run", screen) << QString(screen) << QSize(1280, 800);
            QTest::addRow("%s smallest", screen) << QString(screen) << QSize(800, 600);
        }
    }
    void screens() {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        AppHarness app;
        app.start([] { return new LoginPage(QVariant()); }, true);
        app.root->setMinimumSize(800, 600);
        app.root->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        NavigationStack* stack = app.stack();
        // When set, this dialog and not the main window is the top whose texts are read and
        // measured.
        QWidget* checked = nullptr; // a dialog, when the row opens one
        if (screen == "library") {
            // The library needs a signed-in token before it can list cards.
            const auto session = _server.signIn("device-1");
            QCOMPARE(session.status, 200);
            app.set("token", session.accessToken);
            stack->pushNamed("/documentList");
            QWidget* library = stack->currentPage();
            QTRY_VERIFY_WITH_TIMEOUT(!library->findChildren<QWidget*>(QRegularExpression("^documentCard_")).isEmpty(),
                                     20000);
            // A search and a filter: the count reads "2 di 299".
            QTest::keyClicks(library->findChild<QLineEdit*>("librarySearch"), "dress");
            auto* filter = library->findChild<QAbstractButton*>(
                "libraryShow_" + LibraryQuery::showKey(LibraryQuery::Show::OnThisComputer));
            QVERIFY(filter);
            filter->click();
            // The Italian count shows that the search and the filter both applied to the two
            // copied dresses.
            QTRY_VERIFY_WITH_TIMEOUT(library->findChild<QLabel*>("libraryCount")->text().startsWith("2 di "), 10000);
        } else if (screen == "viewer") {
            stack->pushNamed("/pdf", QVariantMap{{"documentPath", _pdf}, {"documentId", "12"}});
            auto* viewer = qobject_cast<PdfPreviewPage*>(stack->currentPage());
            QTRY_VERIFY_WITH_TIMEOUT(viewer->isViewerReady(), 20000);
        } else if (screen == "print area" || screen == "scale check") {
            // The scale check row opens this preview too; its dialog goes on top once the printers
            // have arrived.
            stack->push(new PrintPreviewPage(_pdf, QStringLiteral("12")));
        } else if (screen == "print pages") {
            stack->push(new PrintPreviewMultiplePage(_pdf, QStringLiteral("12"), 1));
        } else if (screen == "print tiled") {
            stack->push(new PrintTiledPage(_a0, QStringLiteral("12"), 1));
        } else if (screen == "screen calibration") {
            checked = new ScreenCalibrationDialog(app.root->screen(), app.root.get());
        }
        if (screen.startsWith("print") || screen == "scale check")
            QVERIFY(printtest::waitForPrinters(stack->currentPage()));
        if (screen == "scale check")
            checked = new ScaleCheckDialog(QStringLiteral("Laser 400"), QStringLiteral("A4"), LengthUnit::Centimetres,
                                           app.root.get());
        if (checked) {
            // The dialog is deleted when closed at the end of the row.
            checked->setAttribute(Qt::WA_DeleteOnClose);
            checked->show();
            QVERIFY(QTest::qWaitForWindowExposed(checked));
        }
        // Gives layouts and late text updates time to settle before measuring.
        QTest::qWait(300);
        QWidget* top = checked ? checked : app.root.get();
        QStringList texts = textsOf(top);
        // The footer's menus are separate windows and not visible children, so they are read as
        // tops of their own.
        if (auto* footer = top->findChild<AppFooter*>()) {
            texts << textsOf(footer->footerMenu()) << textsOf(footer->languageMenu());
        }
        // The screenshot is saved before the checks, so a failing row still leaves one.
        printtest::saveScreenshot(app.root.get(), QStringLiteral("it-%1-%2x%3").arg(screen).arg(size.width()).arg(size.height()),
                                  checked);
        const QStringList english = englishLeft(texts);
        // Both lists are built while the dialog is open. The checks come after close(), so a
        // failing row does not leave the dialog behind.
        const QStringList cut = cutOff(top);
        if (checked) checked->close();
        QVERIFY2(english.isEmpty(), qPrintable(QStringLiteral("English left: ") + english.join(QStringLiteral("; "))));
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("cut off: ") + cut.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TranslationsTest)
#include "test_translations.moc"
