#pragma once
#include "core/common/preferences.h"

#include <QSettings>

namespace vl {

// Preferences in the user's configuration folder (QSettings, native format).
class QSettingsPreferences : public Preferences {
public:
    QSettingsPreferences();
    // A store backed by one INI file (tests).
    explicit QSettingsPreferences(const QString& iniFile);

    bool contains(const QString& key) const override;
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QString fileName() const { return _settings.fileName(); }

private:
    mutable QSettings _settings;
};

} // namespace vl
