/*
 * Keeps projector calibration data in the preferences as compact JSON strings under three keys: an
 * object from screen key to pixels per inch, an array of named setups, and the name of the last
 * projector screen. Every function takes an optional Preferences and falls back to the shared
 * instance; with neither, reads give empty results and writes do nothing. Each change reads the
 * whole stored value, edits it and writes it all back. Loading checks each entry and skips bad
 * ones, and saving refuses a setup whose calibration yields no table-to-projector mapping.
 */
#include "core/projection/projector_setups.h"

#include "core/common/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace vl {

namespace {

constexpr const char* kScreensKey = "screen_calibrations";
constexpr const char* kSetupsKey = "projector_setups";
constexpr const char* kProjectorScreenKey = "projector_screen";

// Preferences::instance() may itself be null, which is why the helpers below still check the
// pointer.
Preferences* prefs(Preferences* p) { return p ? p : Preferences::instance(); }

QJsonObject readObject(Preferences* p, const char* key) {
    if (!p) return {};
    // Missing or malformed text parses to an empty object, so callers see it as nothing stored.
    return QJsonDocument::fromJson(p->value(QString::fromLatin1(key)).toString().toUtf8()).object();
}

QJsonArray readArray(Preferences* p, const char* key) {
    if (!p) return {};
    return QJsonDocument::fromJson(p->value(QString::fromLatin1(key)).toString().toUtf8()).array();
}

template <typename J> void write(Preferences* p, const char* key, const J& json) {
    // The whole JSON value replaces the previous string under the key.
    if (p) p->setValue(QString::fromLatin1(key), QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

// Rejects strings, null and other non-numbers as well as non-finite values.
bool finite(const QJsonValue& v) { return v.isDouble() && std::isfinite(v.toDouble()); }

} // namespace

// A screen named DP-1 at 1920 x 1080 gives "DP-1 1920x1080", so the same screen at another
// resolution has its own key.
QString ScreenIdentity::key() const { return QStringLiteral("%1 %2x%3").arg(name).arg(pixels.width()).arg(pixels.height()); }

// Both ends are inclusive, and NaN fails the isfinite test.
bool isPlausibleScreenPixelsPerInch(double ppi) { return std::isfinite(ppi) && ppi >= 20 && ppi <= 1000; }

std::optional<double> storedScreenPixelsPerInch(const ScreenIdentity& screen, Preferences* preferences) {
    const QJsonValue v = readObject(prefs(preferences), kScreensKey).value(screen.key());
    // The stored value is checked again, so an out-of-range or non-numeric entry reads as not
    // calibrated.
    if (!finite(v) || !isPlausibleScreenPixelsPerInch(v.toDouble())) return std::nullopt;
    return v.toDouble();
}

void storeScreenPixelsPerInch(const ScreenIdentity& screen, double ppi, Preferences* preferences) {
    // An implausible measurement is dropped without a word and leaves any earlier value in place.
    if (!isPlausibleScreenPixelsPerInch(ppi)) return;
    Preferences* p = prefs(preferences);
    QJsonObject all = readObject(p, kScreensKey);
    // insert overwrites any earlier value for the same screen key.
    all.insert(screen.key(), ppi);
    write(p, kScreensKey, all);
}

void forgetScreenPixelsPerInch(const ScreenIdentity& screen, Preferences* preferences) {
    Preferences* p = prefs(preferences);
    QJsonObject all = readObject(p, kScreensKey);
    all.remove(screen.key());
    write(p, kScreensKey, all);
}

QList<ProjectorSetup> loadProjectorSetups(Preferences* preferences) {
    QList<ProjectorSetup> out;
    for (const QJsonValue& v : readArray(prefs(preferences), kSetupsKey)) {
        const QJsonObject o = v.toObject();
        ProjectorSetup s;
        s.name = o.value("name").toString();
        s.screen.name = o.value("screen").toString();
        // Missing dimensions read as 0.
        s.screen.pixels = QSize(o.value("screen_width").toInt(), o.value("screen_height").toInt());
        const QJsonArray c = o.value("corners").toArray();
        // Corners are stored flat as x0, y0, ... x3, y3, so exactly 8 numbers are required.
        if (s.name.isEmpty() || c.size() != 8 || !finite(o.value("surface_width")) || !finite(o.value("surface_height")))
            continue;
        bool ok = true;
        for (int i = 0; i < 4; ++i) {
            // ok accumulates across all four corners; the corners are still filled in, and the
            // entry is dropped below if any value failed.
            ok = ok && finite(c[2 * i]) && finite(c[2 * i + 1]);
            s.corners[size_t(i)] = QPointF(c[2 * i].toDouble(), c[2 * i + 1].toDouble());
        }
        s.surface = QSizeF(o.value("surface_width").toDouble(), o.value("surface_height").toDouble());
        // Any units value other than "cm", including a missing one, reads as inches.
        s.unit = o.value("units").toString() == u"cm" ? LengthUnit::Centimetres : LengthUnit::Inches;
        // Entries whose calibration yields no homography are skipped, just as saveProjectorSetup
        // refuses to store them.
        if (!ok || !s.calibration().tableToProjector()) continue;
        out << s;
    }
    return out;
}

bool saveProjectorSetup(const ProjectorSetup& setup, Preferences* preferences) {
    // A whitespace-only name is refused, but a name that passes is stored untrimmed.
    if (setup.name.trimmed().isEmpty() || !setup.calibration().tableToProjector()) return false;
    Preferences* p = prefs(preferences);
    QJsonArray corners;
    for (const QPointF& c : setup.corners) corners << c.x() << c.y();
    const QJsonObject o{{"name", setup.name},
                        {"screen", setup.screen.name},
                        {"screen_width", setup.screen.pixels.width()},
                        {"screen_height", setup.screen.pixels.height()},
                        {"corners", corners},
                        {"surface_width", setup.surface.width()},
                        {"surface_height", setup.surface.height()},
                        {"units", setup.unit == LengthUnit::Centimetres ? "cm" : "in"}};
    QJsonArray all = readArray(p, kSetupsKey);
    bool replaced = false;
    // Every entry with this name is replaced, so replacing keeps its position in the list; a new
    // name goes to the end.
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].toObject().value("name").toString() == setup.name) {
            all[i] = o;
            replaced = true;
        }
    if (!replaced) all << o;
    write(p, kSetupsKey, all);
    return true;
}

void removeProjectorSetup(const QString& name, Preferences* preferences) {
    Preferences* p = prefs(preferences);
    // Removes every entry with the name. When none matches, the same array is still written back.
    QJsonArray all = readArray(p, kSetupsKey), kept;
    for (const QJsonValue& v : all)
        if (v.toObject().value("name").toString() != name) kept << v;
    write(p, kSetupsKey, kept);
}

QString rememberedProjectorScreen(Preferences* preferences) {
    Preferences* p = prefs(preferences);
    // Gives an empty string when nothing has been remembered or there are no preferences.
    return p ? p->value(QString::fromLatin1(kProjectorScreenKey)).toString() : QString();
}

void rememberProjectorScreen(const QString& name, Preferences* preferences) {
    // Does nothing when there are no preferences.
    if (Preferences* p = prefs(preferences)) p->setValue(QString::fromLatin1(kProjectorScreenKey), name);
}

} // namespace vl
