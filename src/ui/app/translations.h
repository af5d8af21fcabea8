#pragma once
#include <QString>

namespace vl {

// Shows the screens in `language` ("en", "it"): the application's catalogue
// (":/i18n/vellmora_<language>.qm", built from translations/), numbers and
// lengths in its locale ("1,27 cm"). English is the texts' own language and
// needs no catalogue. Called once before the first screen (main, or a test);
// calling it again replaces the catalogue, but screens already built keep
// their texts. False when the language's catalogue cannot be loaded (the
// screens then stay in English).
bool installTranslations(const QString& language);

// The language installed last ("en" before any).
QString installedLanguage();

} // namespace vl
