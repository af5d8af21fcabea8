// Lengths in the customer's unit, the remembered print settings and the
// reading of a scale check: conversion and parsing tables, the locale's
// default, settings surviving a restart (a new store on the same file), and
// every kind of bad measurement refused with nothing stored.
#include "core/common/length_units.h"
#include "core/common/number_format.h"
#include "core/common/preferences.h"
#include "core/printing/calibration_sheet.h"
#include "core/printing/printable_area.h"
#include "core/printing/printer_settings.h"
#include "core/printing/print_service.h"
#include "platform/qsettings_preferences.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace vl;

// Each private slot runs as one test case, and a slot ending in _data supplies the rows for the
// slot of the same name without the suffix, which QTest then runs once per row.
class ScaleAndUnitsTest : public QObject {
    Q_OBJECT

private slots:
    void conversionTable_data() {
        QTest::addColumn<double>("inches");
        QTest::addColumn<QString>("inInches");
        QTest::addColumn<QString>("inCentimetres");
        // Centimetres are the inch value times 2.54, rounded to two decimals: 8.5 × 2.54 = 21.59
        // exactly, while 11.69 × 2.54 = 29.6926 is shown as 29.69.
        QTest::newRow("Letter width") << 8.5 << "8.50 in" << "21.59 cm";
        QTest::newRow("Letter height") << 11.0 << "11.00 in" << "27.94 cm";
        QTest::newRow("A4 width of the table") << 8.27 << "8.27 in" << "21.01 cm";
        QTest::newRow("A4 height of the table") << 11.69 << "11.69 in" << "29.69 cm";
        QTest::newRow("one inch") << 1.0 << "1.00 in" << "2.54 cm";
        // The smallest nonzero row: 0.17 × 2.54 = 0.4318, so the centimetre text rounds down to
        // 0.43.
        QTest::newRow("a printer margin") << 0.17 << "0.17 in" << "0.43 cm";
        QTest::newRow("portrait minimum") << 3.5 << "3.50 in" << "8.89 cm";
        QTest::newRow("zero") << 0.0 << "0.00 in" << "0.00 cm";
    }
    // Checks both unit texts for the row, then checks that the centimetre number the user sees can
    // be typed back and reformatted to the same text.
    void conversionTable() {
        QFETCH(double, inches);
        QFETCH(QString, inInches);
        QFETCH(QString, inCentimetres);
        QCOMPARE(formatLength(inches, LengthUnit::Inches), inInches);
        QCOMPARE(formatLength(inches, LengthUnit::Centimetres), inCentimetres);
        // What is shown reads back to the same text in both units.
        const auto back = parseLengthText(formatLengthNumber(inches, LengthUnit::Centimetres),
                                          LengthUnit::Centimetres);
        // A refused parse would leave back empty, and dereferencing it below would be undefined,
        // so this check must come first.
        QVERIFY(back);
        // The parsed value is in inches (29.69 / 2.54 for the A4 height), so reformatting it in
        // centimetres must land on the same two decimals.
        QCOMPARE(formatLength(*back, LengthUnit::Centimetres), inCentimetres);
    }

    // For these values, inch texts keep at least one decimal ("11.0") and centimetre texts carry
    // two decimals from the 2.54 product. The two unit labels differ in form, "cm" against the
    // full word "inches".
    void initialTexts() {
        QCOMPARE(initialLengthText(8.5, LengthUnit::Inches), QStringLiteral("8.5"));
        QCOMPARE(initialLengthText(11.0, LengthUnit::Inches), QStringLiteral("11.0"));
        QCOMPARE(initialLengthText(8.5, LengthUnit::Centimetres), QStringLiteral("21.59"));
        QCOMPARE(initialLengthText(11.0, LengthUnit::Centimetres), QStringLiteral("27.94"));
        QCOMPARE(unitLabel(LengthUnit::Centimetres), QStringLiteral("cm"));
        QCOMPARE(unitLabel(LengthUnit::Inches), QStringLiteral("inches"));
    }

    // Every accepted text is expected back in inches, whatever unit the field is set to.
    void parsingTable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("unit"); // 0 inches, 1 centimetres
        QTest::addColumn<double>("inches"); // NaN: refused
        // A QTest row must carry a double, so a NaN in the inches column marks a row whose text
        // must be refused.
        const double no = std::nan("");
        QTest::newRow("plain inches") << "6" << 0 << 6.0;
        QTest::newRow("inches with symbol") << "6.03 in" << 0 << 6.03;
        QTest::newRow("inch mark") << "6\"" << 0 << 6.0;
        // A whole number and a fraction separated by a space add up: 5 + 31/32 = 5 + 0.96875 =
        // 5.96875.
        QTest::newRow("whole and fraction") << "5 31/32" << 0 << 5.96875;
        QTest::newRow("hyphenated fraction") << "6-1/32" << 0 << 6.03125;
        QTest::newRow("fraction alone") << "31/32" << 0 << 0.96875;
        // A centimetre entry is divided by 2.54, so 15.05 comes back as about 5.925 inches.
        QTest::newRow("centimetres") << "15.05" << 1 << 15.05 / 2.54;
        QTest::newRow("centimetres with symbol") << "15.05 cm" << 1 << 15.05 / 2.54;
        QTest::newRow("cm symbol while inches") << "15 cm" << 0 << no;
        QTest::newRow("in symbol while cm") << "6 in" << 1 << no;
        QTest::newRow("millimetres") << "150 mm" << 1 << no;
        // Fractions are taken only in inches, so a fraction typed while the unit is centimetres is
        // refused.
        QTest::newRow("fraction in centimetres") << "14 1/2" << 1 << no;
        // A zero denominator is refused as text, not turned into an infinite length.
        QTest::newRow("division by zero") << "5 1/0" << 0 << no;
        QTest::newRow("letters") << "six" << 0 << no;
        QTest::newRow("empty") << "" << 0 << no;
    }
    void parsingTable() {
        QFETCH(QString, text);
        QFETCH(int, unit);
        QFETCH(double, inches);
        // The integer column picks the unit, with 1 meaning centimetres and anything else inches.
        const auto value = parseLengthText(text, unit ? LengthUnit::Centimetres : LengthUnit::Inches);
        if (std::isnan(inches)) {
            QVERIFY2(!value, qPrintable(text));
        } else {
            QVERIFY2(value, qPrintable(text));
            // The 1e-12 tolerance lets 15.05 / 2.54 match however the parser orders its
            // arithmetic, while still catching any wrong fraction.
            QVERIFY(std::abs(*value - inches) < 1e-12);
        }
    }

    // The default unit comes from the locale passed in: the US and the C locale give inches, the
    // German and Canadian-French locales give centimetres.
    void defaultUnitFollowsTheLocale() {
        QCOMPARE(defaultLengthUnit(QLocale(QStringLiteral("en_US"))), LengthUnit::Inches);
        QCOMPARE(defaultLengthUnit(QLocale(QStringLiteral("de_DE"))), LengthUnit::Centimetres);
        QCOMPARE(defaultLengthUnit(QLocale(QStringLiteral("fr_CA"))), LengthUnit::Centimetres);
        QCOMPARE(defaultLengthUnit(QLocale::c()), LengthUnit::Inches);
        MemoryPreferences prefs;
        // With nothing stored, the preferred unit is whatever defaultLengthUnit gives with no
        // argument. Each later setter call replaces the stored choice.
        QCOMPARE(preferredLengthUnit(&prefs), defaultLengthUnit());
        setPreferredLengthUnit(LengthUnit::Centimetres, &prefs);
        QCOMPARE(preferredLengthUnit(&prefs), LengthUnit::Centimetres);
        setPreferredLengthUnit(LengthUnit::Inches, &prefs);
        QCOMPARE(preferredLengthUnit(&prefs), LengthUnit::Inches);
    }

    // Printer, paper, orientation, unit and correction written by one run are
    // what the next run reads from the same settings file.
    void settingsSurviveARestart() {
        // The temporary directory is removed when the test ends, so every run starts without a
        // settings file.
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("settings.ini"));
        {
            // This store lives only in the braces, and QSettings writes its changes out when
            // destroyed, so the second store reads them back from the file.
            QSettingsPreferences prefs(ini);
            // The printer name holds a slash and a backslash, which QSettings treats as key
            // separators, yet the name must come back unchanged.
            PrinterSettings::setLastPrinter(QStringLiteral("Office/2 \\ left"), &prefs);
            PrinterSettings::rememberPaper(QStringLiteral("Office/2 \\ left"), QStringLiteral("A4"), &prefs);
            PrinterSettings::rememberOrientation(QStringLiteral("Office/2 \\ left"), true, &prefs);
            PrinterSettings::rememberPaper(QStringLiteral("Laser 400"), QStringLiteral("Legal"), &prefs);
            PrinterSettings::setScaleCorrection(QStringLiteral("Laser 400"), {1.008, 0.996}, &prefs);
            setPreferredLengthUnit(LengthUnit::Centimetres, &prefs);
        }
        // A second store on the same file stands in for the next start of the program.
        QSettingsPreferences prefs(ini);
        QCOMPARE(PrinterSettings::lastPrinter(&prefs), QStringLiteral("Office/2 \\ left"));
        const RememberedChoices office = PrinterSettings::forPrinter(QStringLiteral("Office/2 \\ left"), &prefs);
        QCOMPARE(office.paperSize, QStringLiteral("A4"));
        QCOMPARE(office.landscape, true);
        const RememberedChoices laser = PrinterSettings::forPrinter(QStringLiteral("Laser 400"), &prefs);
        QCOMPARE(laser.paperSize, QStringLiteral("Legal"));
        // Only the paper was remembered for this printer, so its orientation reads back as
        // portrait.
        QVERIFY(!laser.landscape);
        QCOMPARE(PrinterSettings::scaleCorrection(QStringLiteral("Laser 400"), &prefs),
                 (PrinterScale{1.008, 0.996}));
        // A correction is stored per printer, so the office printer, which never got one, reads
        // back none.
        QVERIFY(PrinterSettings::scaleCorrection(QStringLiteral("Office/2 \\ left"), &prefs).isNone());
        QCOMPARE(preferredLengthUnit(&prefs), LengthUnit::Centimetres);

        // Resetting the correction removes only the correction: the paper remembered for the same
        // printer stays, as the next line checks.
        PrinterSettings::resetScaleCorrection(QStringLiteral("Laser 400"), &prefs);
        QVERIFY(PrinterSettings::scaleCorrection(QStringLiteral("Laser 400"), &prefs).isNone());
        QCOMPARE(PrinterSettings::forPrinter(QStringLiteral("Laser 400"), &prefs).paperSize, QStringLiteral("Legal"));
    }

    // The initial printer is the last one used if it is still offered, and otherwise the first in
    // the list.
    void initialPrinterFallsBackWhenTheLastOneIsGone() {
        MemoryPreferences prefs;
        const QList<Printer> offered{{QStringLiteral("Laser 400")}, {QStringLiteral("Office 2")}};
        // With no last printer stored, the first offered printer, "Laser 400", is chosen.
        QCOMPARE(PrinterSettings::initialPrinter(offered, &prefs)->name, QStringLiteral("Laser 400"));
        PrinterSettings::setLastPrinter(QStringLiteral("Office 2"), &prefs);
        QCOMPARE(PrinterSettings::initialPrinter(offered, &prefs)->name, QStringLiteral("Office 2"));
        // A last printer that is no longer offered falls back to the first in the list.
        PrinterSettings::setLastPrinter(QStringLiteral("Removed Printer"), &prefs);
        QCOMPARE(PrinterSettings::initialPrinter(offered, &prefs)->name, QStringLiteral("Laser 400"));
        // With no printers offered there is nothing to choose, so the result is empty.
        QVERIFY(!PrinterSettings::initialPrinter({}, &prefs));
    }

    void correctionTextAndLimits() {
        // A factor is shown as a signed percentage with two decimals: 1.008 gives +0.80 % and
        // 0.996 gives a minus sign and 0.40 %.
        QCOMPARE(scaleCorrectionText({1.008, 0.996}),
                 QStringLiteral("Scale correction: +0.80 % across, \u22120.40 % down"));
        // A default-constructed PrinterScale counts as no correction.
        QCOMPARE(scaleCorrectionText({}), QStringLiteral("Scale correction: none"));
        // A factor of exactly 1.0 is shown without a sign, as 0.00 %.
        QCOMPARE(scaleCorrectionText({1.0, 1.01}), QStringLiteral("Scale correction: 0.00 % across, +1.00 % down"));
        MemoryPreferences prefs;
        // Refused factors: 6 % up, 10 % down, NaN, infinity, zero and negative, in either
        // direction.
        for (const PrinterScale& refused : QList<PrinterScale>{
                 {1.06, 1.0}, {1.0, 0.9}, {std::nan(""), 1.0}, {1.0, INFINITY}, {0.0, 1.0}, {-1.0, 1.0}}) {
            // Each refused factor must throw from the setter itself, not be written and caught
            // later.
            QVERIFY_THROWS_EXCEPTION(std::exception, PrinterSettings::setScaleCorrection(QStringLiteral("P"), refused, &prefs));
            // A refused write leaves no trace: the "printer_settings" key must not even be
            // created.
            QVERIFY(!prefs.contains(QStringLiteral("printer_settings")));
        }
        // A hand-edited store with an absurd factor counts as no correction.
        prefs.setValue(QStringLiteral("printer_settings"),
                       QVariantMap{{QStringLiteral("P"), QVariantMap{{QStringLiteral("scale_across"), 3.0},
                                                                    {QStringLiteral("scale_down"), 1.0}}}});
        // Reading validates too, so a factor of 3.0 written straight into the map yields no
        // correction instead of scaled prints.
        QVERIFY(PrinterSettings::scaleCorrection(QStringLiteral("P"), &prefs).isNone());
    }

    // The rulers are 6 in long in inches and 15 cm long in centimetres. The expected factor is the
    // ruler length divided by what was measured.
    void measurementsGiveTheCorrection_data() {
        QTest::addColumn<QString>("across");
        QTest::addColumn<QString>("down");
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("factorAcross");
        QTest::addColumn<double>("factorDown");
        QTest::newRow("true inches") << "6" << "6 in" << 0 << 1.0 << 1.0;
        // The printer prints 6 in as 5 15/16 = 5.9375 in, so the correction is 6 / 5.9375 ≈
        // 1.0105, enlarging across.
        QTest::newRow("printer shrinks across") << "5 15/16" << "6" << 0 << 6 / 5.9375 << 1.0;
        QTest::newRow("printer stretches down") << "6" << "6.03" << 0 << 1.0 << 6 / 6.03;
        QTest::newRow("centimetres") << "14.85" << "15.1 cm" << 1 << 15 / 14.85 << 15 / 15.1;
        // Measurements 5 % short and 5 % long are still accepted: 15 / 14.25 ≈ 1.0526 and 15 /
        // 15.75 ≈ 0.9524.
        QTest::newRow("just inside 5 %") << "14.25" << "15.75" << 1 << 15 / 14.25 << 15 / 15.75;
    }
    // Reads two typed measurements against the nominal ruler lengths and checks the factors. It
    // then stores the factors to prove the reading's limits lie within the store's.
    void measurementsGiveTheCorrection() {
        QFETCH(QString, across);
        QFETCH(QString, down);
        QFETCH(int, unit);
        QFETCH(double, factorAcross);
        QFETCH(double, factorDown);
        const CalibrationReading r = readCalibrationMeasurements(
            across, down, unit ? LengthUnit::Centimetres : LengthUnit::Inches, unit ? 15 : 6, unit ? 15 : 6);
        // On failure, the reading's message is printed to show why no correction came back.
        QVERIFY2(r.correction, qPrintable(r.message));
        QVERIFY(std::abs(r.correction->across - factorAcross) < 1e-12);
        QVERIFY(std::abs(r.correction->down - factorDown) < 1e-12);
        // Whatever the reading accepts, the store accepts.
        MemoryPreferences prefs;
        // This would throw if the reading accepted a factor that the store's limits refuse.
        PrinterSettings::setScaleCorrection(QStringLiteral("P"), *r.correction, &prefs);
        QCOMPARE(PrinterSettings::scaleCorrection(QStringLiteral("P"), &prefs), *r.correction);
    }

    // The sheet's rulers are as long as the paper allows: the same printer
    // error read on longer rulers gives the same factor as on the 6 in ones
    // (a stored correction keeps its meaning), and the messages name the
    // lengths printed.
    void longerRulersGiveTheSameCorrection_data() {
        // Rulers are given in the row's unit: 17 by 24 for A4 in centimetres, and otherwise
        // inches.
        QTest::addColumn<double>("across");
        QTest::addColumn<double>("down");
        QTest::addColumn<int>("unit");
        QTest::newRow("Letter, inches") << 7.5 << 9.5 << 0;
        // The same 1 % short and 0.5 % long error gives the same factors on 7 × 10 in rulers as on
        // 6 × 6 in ones.
        QTest::newRow("A4, inches") << 7.0 << 10.0 << 0;
        QTest::newRow("A4, centimetres") << 17.0 << 24.0 << 1;
        QTest::newRow("the earlier 6 in") << 6.0 << 6.0 << 0;
    }
    // Builds what a user would type for a ruler printed 1 % short across and 0.5 % long down. It
    // checks that the factors do not depend on the ruler length, and that the prompt names the
    // printed length.
    void longerRulersGiveTheSameCorrection() {
        QFETCH(double, across);
        QFETCH(double, down);
        QFETCH(int, unit);
        const LengthUnit u = unit ? LengthUnit::Centimetres : LengthUnit::Inches;
        // The printer prints 1 % short across and 0.5 % long down.
        const auto typed = [u](double length) { return formatFixed(length, 6) + (u == LengthUnit::Inches ? "" : " cm"); };
        // With six decimals of typed text, 7.5 × 0.99 becomes "7.425000". The rounding is why the
        // next checks allow 1e-6, not 1e-12.
        const CalibrationReading r = readCalibrationMeasurements(typed(across * 0.99), typed(down * 1.005), u, across, down);
        QVERIFY2(r.correction, qPrintable(r.message));
        // The factor is ruler length over measured length, (7.5) / (7.5 × 0.99) = 1 / 0.99, for
        // every ruler length.
        QVERIFY(std::abs(r.correction->across - 1 / 0.99) < 1e-6);
        QVERIFY(std::abs(r.correction->down - 1 / 1.005) < 1e-6);
        // A missing vertical measurement names that ruler's real length, for example "24" on A4 in
        // centimetres or "9.5" on Letter.
        const CalibrationReading empty = readCalibrationMeasurements(typed(across), QString(), u, across, down);
        QCOMPARE(empty.message, QStringLiteral("Enter what the vertical ruler measures from its 0 mark to its %1 mark, in %2.")
                                    .arg(QString::number(down), u == LengthUnit::Inches ? "inches" : "centimetres"));
    }

    // Every refused reading returns no correction and a message saying what to measure and in
    // which unit.
    void badMeasurementsAreRefused_data() {
        QTest::addColumn<QString>("across");
        QTest::addColumn<QString>("down");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("message");
        const QString fit = QStringLiteral("A difference this large usually means the printer is set to fit the "
                                           "page. Check its scaling setting and print the sheet again.");
        QTest::newRow("empty across") << "" << "6" << 0
                                      << "Enter what the horizontal ruler measures from its 0 mark to its 6 mark, in inches.";
        QTest::newRow("blank down") << "6" << "   " << 0
                                    << "Enter what the vertical ruler measures from its 0 mark to its 6 mark, in inches.";
        // Zero and negative lengths are refused with the value echoed back as typed.
        QTest::newRow("zero") << "0" << "6" << 0
                              << "The horizontal ruler cannot measure 0. Enter what the horizontal ruler measures from its 0 mark to its 6 mark, in inches.";
        QTest::newRow("negative") << "15" << "-15" << 1
                                  << "The vertical ruler cannot measure -15. Enter what the vertical ruler measures from its 0 mark to its 15 mark, in centimetres.";
        QTest::newRow("not a number") << "abc" << "6" << 0
                                      << "\u201c" "abc\u201d is not a length. Enter what the horizontal ruler measures from its 0 mark to its 6 mark, in inches.";
        // 600 in on a 6 in ruler is far outside any plausible printer error, so it is refused as
        // not the ruler's length.
        QTest::newRow("absurd") << "600" << "6" << 0
                                << "The horizontal ruler is 6 in long; 600.00 in cannot be its length. Enter what the horizontal ruler measures from its 0 mark to its 6 mark, in inches.";
        QTest::newRow("other unit named") << "15" << "6 in" << 1
                                          << "Units are set to centimetres: measure the vertical ruler (15 cm) in centimetres.";
        // 5.9 typed in centimetres on a 15 cm ruler matches 15 cm in inches (5.9 × 2.54 ≈ 14.99),
        // so it is taken as a unit mix-up.
        QTest::newRow("inches typed while cm") << "5.9" << "15" << 1
                                               << "5.90 cm looks like a measurement in inches. Units are set to centimetres: measure the horizontal ruler (15 cm) in centimetres.";
        // 15.2 typed in inches on a 6 in ruler matches 6 in in centimetres (15.2 / 2.54 ≈ 5.98),
        // so it is refused the same way.
        QTest::newRow("cm typed while inches") << "6" << "15.2" << 0
                                               << "15.20 in looks like a measurement in centimetres. Units are set to inches: measure the vertical ruler (6 in) in inches.";
        // Errors beyond 5 % with a plausible unit point to fit-to-page scaling: 5.6 of 6 in is
        // about 6.7 % short, and 15.8 of 15 cm is about 5.3 % long.
        QTest::newRow("fit to page, short") << "5.6" << "5.6" << 0 << fit;
        QTest::newRow("fit to page, long") << "15" << "15.8" << 1 << fit;
    }
    // Each row must give no correction and exactly the expected message.
    void badMeasurementsAreRefused() {
        QFETCH(QString, across);
        QFETCH(QString, down);
        QFETCH(int, unit);
        QFETCH(QString, message);
        const CalibrationReading r = readCalibrationMeasurements(
            across, down, unit ? LengthUnit::Centimetres : LengthUnit::Inches, unit ? 15 : 6, unit ? 15 : 6);
        QVERIFY(!r.correction);
        QCOMPARE(r.message, message);
    }

    // The area on a Letter sheet with margins of 0.17 in (and 0.5 in at the
    // bottom): the warning, the band drawn on the page, and the moved area.
    void printableMargins_data() {
        // A row holds the area's size in page terms, whether it is moved inside the printable
        // margins, and the expected warning, corner and bands.
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("areaWidth");
        QTest::addColumn<double>("areaHeight");
        QTest::addColumn<bool>("keepInside");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QPointF>("corner");
        QTest::addColumn<QList<QRectF>>("bands");
        // The margins on the Letter sheet are 0.17 in at the left, top and right and 0.5 in at the
        // bottom, so the printable region runs from 0.17 to 8.33 across and from 0.17 to 10.5
        // down.
        const double m = 0.17;
        // A 6 × 8 in area at the sheet corner crosses only the left and top margins, giving one
        // band the full height of the area and one the full width.
        QTest::newRow("corner, portrait") << false << 6.0 << 8.0 << false << 0
            << "The printer cannot print 0.17 in at the left and top edges." << QPointF(0, 0)
            << QList<QRectF>{QRectF(0, 0, m, 8), QRectF(0, 0, 6, m)};
        QTest::newRow("corner, centimetres") << false << 6.0 << 8.0 << false << 1
            << "The printer cannot print 0.43 cm at the left and top edges." << QPointF(0, 0)
            << QList<QRectF>{QRectF(0, 0, m, 8), QRectF(0, 0, 6, m)};
        QTest::newRow("moved inside") << false << 6.0 << 8.0 << true << 0 << "" << QPointF(m, m) << QList<QRectF>{};
        // The whole sheet crosses all four margins: the right band starts at 8.5 − 0.17 = 8.33 and
        // the bottom band at 11 − 0.5 = 10.5.
        QTest::newRow("whole paper, corner") << false << 8.5 << 11.0 << false << 0
            << "The printer cannot print 0.17 in at the left, top and right edges and 0.50 in at the bottom edge."
            << QPointF(0, 0)
            << QList<QRectF>{QRectF(0, 0, m, 11), QRectF(0, 0, 8.5, m), QRectF(8.5 - m, 0, m, 11),
                             QRectF(0, 10.5, 8.5, 0.5)};
        // Landscape: the area is turned onto the sheet's top-right corner, so the
        // page's top edge meets the sheet's right edge and its left edge the top.
        QTest::newRow("corner, landscape") << true << 8.0 << 6.0 << false << 0
            << "The printer cannot print 0.17 in at the top and right edges." << QPointF(8.5, 0)
            << QList<QRectF>{QRectF(0, 0, m, 6), QRectF(0, 0, 8, m)};
        // Moved inside in landscape, the corner shifts left from the right edge and down from the
        // top, to (8.33, 0.17).
        QTest::newRow("moved inside, landscape") << true << 8.0 << 6.0 << true << 0 << "" << QPointF(8.5 - m, m)
                                                 << QList<QRectF>{};
    }
    // Checks, for one placement on a Letter sheet, the margin warning, where the area's corner
    // falls on the sheet, the unprintable bands in page coordinates, and that the area keeps its
    // size.
    void printableMargins() {
        QFETCH(bool, landscape);
        QFETCH(double, areaWidth);
        QFETCH(double, areaHeight);
        QFETCH(bool, keepInside);
        QFETCH(int, unit);
        QFETCH(QString, warning);
        QFETCH(QPointF, corner);
        QFETCH(QList<QRectF>, bands);
        // The sheet size and margins are the same for every row; only orientation, area size,
        // moving and unit vary.
        AreaOnSheet a{.sheetWidth = 8.5, .sheetHeight = 11.0, .landscape = landscape, .areaWidth = areaWidth,
                      .areaHeight = areaHeight, .margins = PaperMargins{0.17, 0.17, 0.17, 0.5},
                      .keepInside = keepInside};
        // No warning comes back as an empty optional, and value_or turns it into the empty string
        // the rows expect.
        QCOMPARE(marginWarning(a, unit ? LengthUnit::Centimetres : LengthUnit::Inches).value_or(QString()), warning);
        QCOMPARE(areaCornerOnSheet(a), corner);
        // Bands are compared in order and with a 1e-9 tolerance, since 8.5 − 0.17 is not exact in
        // floating point.
        const QList<QRectF> got = unprintableBandsOnPage(a);
        QCOMPARE(got.size(), bands.size());
        // The band's index is printed on failure to show which band differs.
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(std::abs(got[i].x() - bands[i].x()) < 1e-9 && std::abs(got[i].y() - bands[i].y()) < 1e-9 &&
                         std::abs(got[i].width() - bands[i].width()) < 1e-9 &&
                         std::abs(got[i].height() - bands[i].height()) < 1e-9,
                     qPrintable(QStringLiteral("band %1").arg(i)));
        // Moving never changes the area's size: its rectangle on the sheet has the same extent.
        const QRectF r = areaRectOnSheet(a);
        // In landscape the area lies turned on the sheet, so its sheet width is the page height
        // and its sheet height the page width.
        QVERIFY(std::abs(r.width() - (landscape ? areaHeight : areaWidth)) < 1e-9);
        QVERIFY(std::abs(r.height() - (landscape ? areaWidth : areaHeight)) < 1e-9);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(ScaleAndUnitsTest)
#include "test_scale_and_units.moc"
