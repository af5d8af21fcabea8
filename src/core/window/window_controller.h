#pragma once
#include <QColor>
#include <QSizeF>
#include <functional>

namespace vl {

class WindowListener {
public:
    virtual ~WindowListener() = default;
    // A user resize has ended (once per drag, not for every step).
    virtual void onWindowResized() = 0;
    virtual void onWindowMaximize() = 0;
    virtual void onWindowUnmaximize() = 0;
    virtual void onWindowMoved() = 0;
};

struct WindowOptions {
    QSizeF size;
    bool center = false;
    QSizeF minimumSize;
    QColor backgroundColor = Qt::white;
    bool skipTaskbar = false;
    bool normalTitleBar = true;
};

// What the window service needs of the main window.
class WindowController {
public:
    virtual ~WindowController() = default;
    virtual void ensureInitialized() = 0;
    virtual void addListener(WindowListener* listener) = 0;
    // Leaves full screen / maximized / minimized, applies the options, then runs `ready`.
    virtual void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready) = 0;
    virtual void maximize() = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual bool isMaximized() const = 0;
    // Current size in device-independent pixels.
    virtual QSizeF size() const = 0;
    // Room for the window on its screen (the screen's free area less the window frame), in
    // device-independent pixels; empty when unknown.
    virtual QSizeF availableSize() const { return {}; }
    // A later start asked for the window: show it, un-minimize it and bring it to the front.
    virtual void bringToFront() { show(); focus(); }
};

} // namespace vl
