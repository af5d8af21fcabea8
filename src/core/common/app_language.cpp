/*
 * Works out which shipped language the screens use. A stored choice under "language" wins when it
 * names a shipped language; otherwise the environment variables are read in gettext's order and
 * cut down to a bare language code. A stored value that is not shipped counts as no choice, so a
 * stale entry falls back to the system's language.
 */
#include "core/common/app_language.h"
#include "core/common/preferences.h"

namespace vl {
namespace {

const QString kLanguageKey = QStringLiteral("language");

// "it_IT.UTF-8@euro" → "it".
QString languageOf(const QString& value) {
    QString code = value.trimmed();
    // Each stop is tried in turn on the already shortened text, so "it_IT.UTF-8@euro" is cut at
    // '_' and the later stops find nothing; "C" becomes "c", which is never shipped.
    for (QChar stop : {QLatin1Char('_'), QLatin1Char('-'), QLatin1Char('.'), QLatin1Char('@')}) {
        const qsizetype at = code.indexOf(stop);
        if (at >= 0) code.truncate(at);
    }
    return code.toLower();
}

} // namespace

QStringList shippedLanguages() { return {QStringLiteral("en"), QStringLiteral("it")}; }

QString systemLanguage(const std::function<QString(const char*)>& env) {
    const auto read = [&env](const char* name) {
        return env ? env(name) : QString::fromLocal8Bit(qgetenv(name));
    };
    const QStringList shipped = shippedLanguages();
    // Entries that are not shipped are skipped rather than decisive, so "fr:it" gives "it".
    for (const QString& entry : read("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString code = languageOf(entry);
        if (shipped.contains(code)) return code;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = read(name).trimmed();
        if (value.isEmpty()) continue;
        const QString code = languageOf(value);
        // Only the first variable that is set decides, even when its language is not shipped:
        // LC_ALL=C with LANG=it_IT gives "en".
        return shipped.contains(code) ? code : shipped.first();
    }
    return shipped.first();
}

QString chosenLanguage(Preferences* preferences) {
    if (!preferences) preferences = Preferences::instance();
    if (!preferences) return {};
    const QString stored = preferences->value(kLanguageKey).toString();
    return shippedLanguages().contains(stored) ? stored : QString();
}

void setChosenLanguage(const QString& language, Preferences* preferences) {
    if (!preferences) preferences = Preferences::instance();
    if (!preferences) return;
    if (shippedLanguages().contains(language))
        preferences->setValue(kLanguageKey, language);
    else
        preferences->remove(kLanguageKey);
}

QString effectiveLanguage(Preferences* preferences) {
    const QString chosen = chosenLanguage(preferences);
    return chosen.isEmpty() ? systemLanguage() : chosen;
}

} // namespace vl
