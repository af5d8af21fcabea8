#pragma once
// What the projector mode and the actual-size zoom remember between runs, in
// the preferences: the screens' measured pixels per inch, and projector setups
// saved by name.

#include "core/common/length_units.h"
#include "core/projection/projection_frame.h"

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace vl {

class Preferences;

// A bank card's width (ISO/IEC 7810 ID-1), the customer's ruler for the glass.
inline constexpr double kCardWidthMm = 85.60;
inline constexpr double kCardHeightMm = 53.98;

// A screen as the preferences know it: its name and resolution (a calibration
// made at one resolution says nothing of another).
struct ScreenIdentity {
    QString name;
    QSize pixels;
    QString key() const;
};

// Logical pixels per inch of glass stored for the screen, if it was calibrated.
std::optional<double> storedScreenPixelsPerInch(const ScreenIdentity& screen, Preferences* preferences = nullptr);
void storeScreenPixelsPerInch(const ScreenIdentity& screen, double pixelsPerInch, Preferences* preferences = nullptr);
void forgetScreenPixelsPerInch(const ScreenIdentity& screen, Preferences* preferences = nullptr);
// Sane range for a measured screen: anything outside is a slip of the hand.
bool isPlausibleScreenPixelsPerInch(double pixelsPerInch);

struct ProjectorSetup {
    QString name;
    ScreenIdentity screen;
    Quad corners;   // projector pixels
    QSizeF surface; // inches
    LengthUnit unit = LengthUnit::Inches;

    ProjectorCalibration calibration() const { return {screen.pixels, corners, surface}; }
};

// Saved setups in the order they were first saved; unreadable entries are skipped.
QList<ProjectorSetup> loadProjectorSetups(Preferences* preferences = nullptr);
// Saves (or replaces, by name) a setup. Returns false for a setup that does not
// define a projection (it is not stored).
bool saveProjectorSetup(const ProjectorSetup& setup, Preferences* preferences = nullptr);
void removeProjectorSetup(const QString& name, Preferences* preferences = nullptr);

// The screen the projector window was last put on.
QString rememberedProjectorScreen(Preferences* preferences = nullptr);
void rememberProjectorScreen(const QString& name, Preferences* preferences = nullptr);

} // namespace vl
