// The screens' language and numbers in it: the language the environment asks
// for (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and the customer's choice over it;
// what a customer types read by the one parser in English and Italian (the
// length fields and the printing area alike), lengths and counts written in
// each; failures kept in English for the console while shown translated.
#include "core/common/app_exception.h"
#include "core/common/app_language.h"
#include "core/common/length_units.h"
#include "core/common/number_format.h"
#include "core/common/preferences.h"
#include "core/library/library_filter.h"
#include "core/printing/print_area_selection.h"
#include "core/printing/printer_settings.h"
#include "ui/app/translations.h"

#include <QHash>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vl;

namespace {
// The environment as a table "NAME=value;NAME=value".
std::function<QString(const char*)> environment(const QString& table) {
    QHash<QString, QString> values;
    for (const QString& pair : table.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype at = pair.indexOf(u'=');
        values.insert(pair.left(at), pair.mid(at + 1));
    }
    return [values](const char* name) { return values.value(QString::fromLatin1(name)); };
}

// Runs the rest of a test in `language`, back to English after it.
struct InLanguage {
    explicit InLanguage(const QString& language) { QVERIFY(installTranslations(language)); }
    ~InLanguage() { installTranslations(QStringLiteral("en")); }
};
} // namespace

class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    void systemLanguage_data() {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("language");
        QTest::newRow("nothing set") << "" << "en";
        QTest::newRow("LANG Italian") << "LANG=it_IT.UTF-8" << "it";
        QTest::newRow("LANG with a modifier") << "LANG=it_IT@euro" << "it";
        QTest::newRow("LANG English") << "LANG=en_GB.UTF-8" << "en";
        QTest::newRow("LANG not shipped") << "LANG=de_DE.UTF-8" << "en";
        QTest::newRow("C") << "LANG=C" << "en";
        QTest::newRow("LC_MESSAGES over LANG") << "LANG=de_DE.UTF-8;LC_MESSAGES=it_IT.UTF-8" << "it";
        QTest::newRow("LC_MESSAGES English over Italian LANG") << "LANG=it_IT.UTF-8;LC_MESSAGES=en_US.UTF-8" << "en";
        QTest::newRow("LC_ALL over LC_MESSAGES") << "LC_MESSAGES=en_US;LC_ALL=it_IT" << "it";
        QTest::newRow("LANGUAGE over the rest") << "LANG=en_US.UTF-8;LANGUAGE=it" << "it";
        QTest::newRow("LANGUAGE list, first shipped wins") << "LANGUAGE=de:it:en" << "it";
        QTest::newRow("LANGUAGE English first") << "LANG=it_IT;LANGUAGE=en:it" << "en";
        QTest::newRow("LANGUAGE nothing shipped, LANG decides") << "LANG=it_IT;LANGUAGE=de:fr" << "it";
        QTest::newRow("empty variables are not set") << "LC_ALL=;LC_MESSAGES=;LANG=it_IT" << "it";
    }
    void systemLanguage() {
        QFETCH(QString, env);
        QFETCH(QString, language);
        QCOMPARE(vl::systemLanguage(environment(env)), language);
    }

    void choiceOverridesTheSystem() {
        MemoryPreferences prefs;
        QCOMPARE(chosenLanguage(&prefs), QString());
        setChosenLanguage(QStringLiteral("it"), &prefs);
        QCOMPARE(prefs.value(QStringLiteral("language")).toString(), QStringLiteral("it"));
        QCOMPARE(effectiveLanguage(&prefs), QStringLiteral("it"));
        setChosenLanguage(QStringLiteral("en"), &prefs);
        QCOMPARE(effectiveLanguage(&prefs), QStringLiteral("en"));
        // "System default" removes the choice; a value no release ships counts as none.
        setChosenLanguage(QString(), &prefs);
        QVERIFY(!prefs.contains(QStringLiteral("language")));
        QCOMPARE(effectiveLanguage(&prefs), vl::systemLanguage());
        prefs.setValue(QStringLiteral("language"), QStringLiteral("xx"));
        QCOMPARE(chosenLanguage(&prefs), QString());
    }

    // What a customer types, in each language: the same parser for the size
    // fields, the lengths (scale check, overlap) and the command-line tool (C).
    void typedNumbers_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value"); // NaN: refused
        const double no = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("en point") << "en" << "1.5" << 1.5;
        QTest::newRow("en comma refused") << "en" << "1,5" << no;
        QTest::newRow("en grouping refused") << "en" << "1,234.5" << no;
        QTest::newRow("en blanks and sign") << "en" << "  +8.50 " << 8.5;
        QTest::newRow("en exponent") << "en" << "1e1" << 10.0;
        QTest::newRow("it comma") << "it" << "1,5" << 1.5;
        QTest::newRow("it point still taken") << "it" << "1.5" << 1.5;
        QTest::newRow("it leading comma") << "it" << ",5" << 0.5;
        QTest::newRow("it trailing comma") << "it" << "21," << 21.0;
        QTest::newRow("it negative") << "it" << "-0,25" << -0.25;
        QTest::newRow("it grouping refused") << "it" << "1.234,5" << no;
        QTest::newRow("it two commas refused") << "it" << "1,2,3" << no;
        QTest::newRow("it comma exponent") << "it" << "2,5e1" << 25.0;
        QTest::newRow("it letters") << "it" << "uno" << no;
        QTest::newRow("it empty") << "it" << "" << no;
    }
    void typedNumbers() {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(double, value);
        const QLocale locale = language == "it" ? QLocale(QLocale::Italian, QLocale::Italy) : QLocale::c();
        const auto parsed = parseDecimalText(text, locale);
        if (std::isnan(value)) {
            QVERIFY2(!parsed, qPrintable(text));
            return;
        }
        QVERIFY2(parsed, qPrintable(text));
        QCOMPARE(*parsed, value);

        // The screens read with the language installed: the length fields and the printing area agree.
        InLanguage shown(language);
        const auto length = parseLengthText(text, LengthUnit::Inches);
        QVERIFY2(length && *length == value, qPrintable(text));
        PrintAreaSelection area;
        area.setPageInfo(PageInfo{100, 100});
        area.choosePaper(QStringLiteral("SuperB"));
        QVERIFY(area.setWidthFromText(text));
        QCOMPARE(area.selectionWidth, std::clamp(value, area.minAllowedWidth(), area.maxWidth()));
        // The command-line tool and files keep the point whatever the screens speak.
        if (text.contains(u','))
            QVERIFY(!parseDecimalText(text));
    }

    void lengthsShownInTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("correction");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("narrowed");
        QTest::newRow("English") << "en" << "1.27 cm" << "21.59" << "Scale correction: +0.80 % across, \u22120.40 % down"
                                 << "160,000 patterns" << "1 pattern" << "3 of 1,128";
        QTest::newRow("Italian") << "it" << "1,27 cm" << "21,59"
                                 << "Correzione di scala: +0,80 % in larghezza, \u22120,40 % in altezza"
                                 << "160.000 cartamodelli" << "1 cartamodello" << "3 di 1.128";
    }
    void lengthsShownInTheLanguage() {
        QFETCH(QString, language);
        InLanguage shown(language);
        QTEST(formatLength(0.5, LengthUnit::Centimetres), "length");
        QTEST(initialLengthText(8.5, LengthUnit::Centimetres), "field");
        QTEST(scaleCorrectionText(PrinterScale{1.008, 0.996}), "correction");
        QTEST(libraryCountText(160000, 160000, false), "count");
        QTEST(libraryCountText(1, 1, false), "one");
        QTEST(libraryCountText(3, 1128, true), "narrowed");
        // What is written to files and logs never takes the comma.
        QCOMPARE(formatFixed(1.27, 2), QStringLiteral("1.27"));
        QCOMPARE(formatReal(8.5), QStringLiteral("8.5"));
    }

    // A failure goes to the console in English and to the screen translated, with the same details.
    void failuresShownTranslatedLoggedInEnglish() {
        InLanguage shown(QStringLiteral("it"));
        const AppException e(ShownText{QT_TRANSLATE_NOOP("vl::Message", "HTTP error during download: %1"), {"503"}});
        QCOMPARE(failureText(e), QStringLiteral("Exception: HTTP error during download: 503"));
        QCOMPARE(e.what(), QByteArray("Exception: HTTP error during download: 503"));
        QCOMPARE(shownFailureText(e), QStringLiteral("Errore: Errore HTTP durante il download: 503"));
        QCOMPARE(shownFailureMessage(e), QStringLiteral("Errore HTTP durante il download: 503"));
        // An argument holding a placeholder stays as it is.
        const AppException odd(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Cannot write %1: %2"), {"%2.pdf", "full"}});
        QCOMPARE(odd.message(), QStringLiteral("Cannot write %2.pdf: full"));
        // The system's own words are shown as they are.
        const AppException plain(QStringLiteral("disk full"));
        QCOMPARE(shownFailureText(plain), QStringLiteral("Errore: disk full"));
    }
};

QTEST_MAIN(LanguageTest)
#include "test_language.moc"
