#pragma once
#include "core/common/preferences.h"

#include <QSettings>
#include <memory>

namespace vl {

// The persistent per-user preferences store: QSettings in the user's config
// folder (~/.config/Vellmora/Vellmora Lumaret.conf on Linux, the registry on
// Windows). Holds the window keys, "expires_in" and "deviceId"; never a token.
//
//   QSettingsPreferences prefs;               // in main
//   Preferences::setInstance(&prefs);
//   QSettingsPreferences testPrefs(dir.filePath("prefs.ini"));   // in a test
class QSettingsPreferences : public Preferences {
public:
    QSettingsPreferences();
    // An INI file at a chosen path (tests, portable setups).
    explicit QSettingsPreferences(const QString& iniFile);

    bool contains(const QString& key) const override;
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

    QString fileName() const { return _settings->fileName(); }

private:
    std::unique_ptr<QSettings> _settings;
};

} // namespace vl
