#pragma once
// The language of the screens: the system's (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG, as gettext reads them) unless the customer chose one in the footer's
// menu, stored under "language". Console lines, the log, activity records,
// settings keys, JSON fields and the command-line tool stay in English.
//
//   const QString language = effectiveLanguage();   // "it"
//   installTranslations(language);                  // ui/app/translations.h

#include <QString>
#include <QStringList>

#include <functional>

namespace vl {

class Preferences;

// The languages the application ships, English (the source) first.
QStringList shippedLanguages();

// The shipped language the environment asks for; `env` reads a variable
// (qgetenv by default). LANGUAGE is a list ("it:en"): its first shipped entry
// wins; otherwise the first of LC_ALL, LC_MESSAGES and LANG that is set
// decides ("it_IT.UTF-8" → "it"; "C", "POSIX" or a language not shipped →
// "en").
QString systemLanguage(const std::function<QString(const char*)>& env = {});

// The customer's choice ("en", "it") or empty for the system's.
QString chosenLanguage(Preferences* preferences = nullptr);
// Empty (or anything not shipped) removes the choice: the system's again.
void setChosenLanguage(const QString& language, Preferences* preferences = nullptr);

// The choice when there is one, the system's otherwise.
QString effectiveLanguage(Preferences* preferences = nullptr);

} // namespace vl
