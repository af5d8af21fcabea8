/*
 * Implements the preferences interface over a single QSettings store: either the per-user native
 * store or one INI file. Every write or removal is synced to disk right away, so another process
 * reading the same store sees the change.
 */
#include "platform/qsettings_preferences.h"

namespace vl {

QSettingsPreferences::QSettingsPreferences()
    : _settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vellmora"),
                QStringLiteral("Lumaret")) {}

// No organization or application name is given here, so the file path alone chooses the store.
QSettingsPreferences::QSettingsPreferences(const QString& iniFile) : _settings(iniFile, QSettings::IniFormat) {}

bool QSettingsPreferences::contains(const QString& key) const { return _settings.contains(key); }
QVariant QSettingsPreferences::value(const QString& key) const { return _settings.value(key); }

void QSettingsPreferences::setValue(const QString& key, const QVariant& value) {
    _settings.setValue(key, value);
    _settings.sync();
}

void QSettingsPreferences::remove(const QString& key) {
    _settings.remove(key);
    _settings.sync();
}

} // namespace vl
