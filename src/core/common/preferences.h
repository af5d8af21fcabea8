#pragma once
#include <QHash>
#include <QString>
#include <QVariant>

namespace vl {

// Persistent per-user key-value store. The real one (QSettings) lives in
// platform/; MemoryPreferences serves tests.
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual bool contains(const QString& key) const = 0;
    // An invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;

    // The process-wide store, set once by main (or by a test).
    static Preferences* instance();
    static void setInstance(Preferences* preferences);
};

class MemoryPreferences : public Preferences {
public:
    bool contains(const QString& key) const override { return _values.contains(key); }
    QVariant value(const QString& key) const override { return _values.value(key); }
    void setValue(const QString& key, const QVariant& value) override {
        _values.insert(key, value);
        ++_writes;
    }
    void remove(const QString& key) override { _values.remove(key); }
    int writes() const { return _writes; }

private:
    QHash<QString, QVariant> _values;
    int _writes = 0;
};

} // namespace vl
