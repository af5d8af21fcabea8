#pragma once
#include "core/window/window_controller.h"

namespace vl {

class Preferences;

// Gives the main window its start size and limits, and remembers its size and
// maximized state between runs under "window_width", "window_height" and
// "window_is_maximized".
class WindowService : public WindowListener {
public:
    static WindowService& instance();

    // Run once at start-up, before the first screen.
    void initialize(WindowController* controller, Preferences* preferences);

    void onWindowResized() override;
    void onWindowMaximize() override;
    void onWindowUnmaximize() override;
    void onWindowMoved() override;
    void onWindowScreenChanged() override;

    static constexpr double kDefaultWidth = 1280;
    static constexpr double kDefaultHeight = 800;
    static constexpr double kMinimumWidth = 800;
    static constexpr double kMinimumHeight = 600;

    // The options applied at start-up for what is stored, on a screen with `available` room (empty: unknown).
    // A size that does not fit is shrunk to fit, keeping its aspect but never below the minimum, and centred.
    static WindowOptions optionsFor(Preferences* preferences, QSizeF available = {});
    static QSizeF fitToScreen(QSizeF size, QSizeF available);
    // 800 x 600, or less where the screen's free room is smaller: the window never reaches beyond it.
    static QSizeF minimumFor(QSizeF available);

private:
    WindowService() = default;
    void storeSize();

    WindowController* _controller = nullptr;
    Preferences* _preferences = nullptr;
};

} // namespace vl
