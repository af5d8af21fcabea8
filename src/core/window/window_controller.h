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
    // The window went to another screen, or its screen's free area changed (a panel added or resized).
    virtual void onWindowScreenChanged() {}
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
    // Applies a new minimum and size (ignored while maximized) and keeps the window inside its screen's free
    // area; used when the window meets a different screen.
    virtual void refit(const QSizeF& minimumSize, const QSizeF& size) {
        Q_UNUSED(minimumSize);
        Q_UNUSED(size);
    }
    // A later start asked for the window: show it, un-minimize it and bring it to the front.
    virtual void bringToFront() { show(); focus(); }
};

} // namespace vl
