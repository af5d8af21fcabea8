/*
 * Swaps the application's translation catalogues and default locale for a chosen language.
 * Module-level state remembers the installed translators, so the next call can remove them, along
 * with the language last shown.
 */
#include "ui/app/translations.h"
#include "core/common/number_format.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace vl {
namespace {

// Owns the installed translators: the application keeps only pointers to them, so they must live
// here for as long as they stay installed.
struct Installed {
    std::unique_ptr<QTranslator> translator;
    std::unique_ptr<QTranslator> qtTexts; // Qt's own: file dialogs, context menus
    QString language = QStringLiteral("en");
};

Installed& installed() {
    static Installed state;
    return state;
}

} // namespace

bool installTranslations(const QString& language) {
    Installed& state = installed();
    // Each previous translator is removed from the application before it is destroyed, so no
    // installed pointer outlives its object.
    for (auto* slot : {&state.translator, &state.qtTexts}) {
        if (!*slot) continue;
        QCoreApplication::removeTranslator(slot->get());
        slot->reset();
    }
    bool loaded = true;
    // English is the source language, so it loads nothing and counts as loaded.
    if (language != QLatin1String("en")) {
        auto translator = std::make_unique<QTranslator>();
        loaded = translator->load(QStringLiteral(":/i18n/vellmora_%1.qm").arg(language));
        if (loaded) {
            QCoreApplication::installTranslator(translator.get());
            state.translator = std::move(translator);
            // Qt's catalogue comes with the system's Qt translations, when they are installed.
            auto qtTexts = std::make_unique<QTranslator>();
            // Qt's own catalogue is optional. Failing to load it does not change `loaded`.
            if (qtTexts->load(QStringLiteral("qtbase_%1").arg(language),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
                QCoreApplication::installTranslator(qtTexts.get());
                state.qtTexts = std::move(qtTexts);
            }
        }
    }
    // A failed load falls back to English. For example, a language without a catalogue gives shown
    // "en" and the US English locale, and the call returns false.
    const QString shown = loaded ? language : QStringLiteral("en");
    // English numbers as the application always wrote them; Italian ones with a comma.
    const QLocale locale = shown == QLatin1String("en") ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                        : QLocale(shown);
    QLocale::setDefault(locale);
    setDisplayLocale(locale);
    state.language = shown;
    return loaded;
}

QString installedLanguage() { return installed().language; }

} // namespace vl
