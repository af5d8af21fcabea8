#pragma once
#include "core/window/window_controller.h"

#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

namespace vl {

// Drives the application's top-level widget for the window service. Qt reports
// every step of a drag as a resize; they are folded into one "resize ended"
// after a short quiet period.
class MainWindowController : public QObject, public WindowController {
    Q_OBJECT
public:
    explicit MainWindowController(QWidget* window, int resizeQuietMs = 300);

    void ensureInitialized() override {}
    void addListener(WindowListener* listener) override { _listeners.push_back(listener); }
    void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready) override;
    void maximize() override;
    void show() override;
    void focus() override;
    bool isMaximized() const override;
    QSizeF size() const override;
    QSizeF availableSize() const override;
    void refit(const QSizeF& minimumSize, const QSizeF& size) override;
    void bringToFront() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Room kept for the window frame before it is known (title bar height, both side borders).
    static constexpr QSize kFrameAllowance{16, 40};

private:
    void reportMaximize();
    // Follows the window's screen and that screen's free area once the window exists.
    void watchScreen();
    void reportScreenChange();
    QScreen* currentScreen() const;
    // The window frame's margins; before the first show the usual ones are assumed.
    QMargins frameMargins() const;
    void settleMaximize();

    QPointer<QWidget> _window;
    QSize _pendingSize;
    QSize _sizeBeforePending;
    std::optional<QSizeF> _lateResize;
    struct PendingResize {
        QSize size;
        QSize before;
    };
    std::optional<PendingResize> _maximizePending;
    QTimer _maximizeSettled;
    std::vector<WindowListener*> _listeners;
    QTimer _resizeEnd;
    QPointer<QScreen> _watchedScreen;
    QMetaObject::Connection _areaChanged;
    bool _screenChangeQueued = false;
    bool _wasMaximized = false;
    bool _ready = false;
};

} // namespace vl
