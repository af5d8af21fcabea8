#include "platform/main_window_controller.h"

#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <QWindowStateChangeEvent>

namespace vl {

MainWindowController::MainWindowController(QWidget* window, int resizeQuietMs) : _window(window) {
    _resizeEnd.setSingleShot(true);
    _resizeEnd.setInterval(resizeQuietMs);
    connect(&_resizeEnd, &QTimer::timeout, this, [this] {
        for (auto* l : _listeners) l->onWindowResized();
    });
    // When a maximize brings no resize of its own (the size came before the state), decide after this long.
    _maximizeSettled.setSingleShot(true);
    _maximizeSettled.setInterval(100);
    connect(&_maximizeSettled, &QTimer::timeout, this, &MainWindowController::settleMaximize);
    _window->installEventFilter(this);
}

void MainWindowController::waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready) {
    _window->setWindowState(Qt::WindowNoState);
    _window->setMinimumSize(options.minimumSize.toSize());
    _window->resize(options.size.toSize());
    QPalette p = _window->palette();
    p.setColor(QPalette::Window, options.backgroundColor);
    _window->setPalette(p);
    QScreen* screen = currentScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QMargins frame = frameMargins();
        // The whole window, frame included, is placed inside the free area (a top-level widget's position is
        // its frame's).
        QRect outer(_window->pos(), options.size.toSize().grownBy(frame));
        // A position off every screen (a monitor unplugged, a panel moved over it) is centred like a first run.
        if (options.center || !area.contains(outer)) {
            outer.moveCenter(area.center());
            outer.moveTopLeft(QPoint(std::max(outer.left(), area.left()), std::max(outer.top(), area.top())));
            _window->move(outer.topLeft());
        }
    }
    _ready = true;
    if (ready) ready();
}

QScreen* MainWindowController::currentScreen() const {
    return _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
}

QMargins MainWindowController::frameMargins() const {
    if (_window->isVisible()) {
        const QRect g = _window->geometry();
        const QRect f = _window->frameGeometry();
        return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    }
    // The frame is not known before the window is first shown: leave room for a usual title bar and border.
    return QMargins(kFrameAllowance.width() / 2, kFrameAllowance.height(), kFrameAllowance.width() / 2, 0);
}

QSizeF MainWindowController::availableSize() const {
    QScreen* screen = currentScreen();
    if (!screen) return {};
    return QSizeF(screen->availableGeometry().marginsRemoved(frameMargins()).size());
}

void MainWindowController::refit(const QSizeF& minimumSize, const QSizeF& size) {
    if (!_window) return;
    _window->setMinimumSize(minimumSize.toSize());
    if (_window->isMaximized() || _window->isFullScreen() || _window->isMinimized()) return;
    if (size.toSize() != _window->size()) _window->resize(size.toSize());
    QScreen* screen = currentScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect outer(_window->pos(), _window->size().grownBy(frameMargins()));
    if (area.contains(outer)) return;
    // Slid the shortest way back inside; the size already fits.
    const int x = std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y = std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    _window->move(x, y);
}

void MainWindowController::watchScreen() {
    QWindow* handle = _window ? _window->windowHandle() : nullptr;
    if (!handle) return;
    QScreen* screen = handle->screen();
    if (screen == _watchedScreen) return;
    disconnect(_areaChanged);
    _watchedScreen = screen;
    if (screen)
        _areaChanged = connect(screen, &QScreen::availableGeometryChanged, this,
                               &MainWindowController::reportScreenChange);
}

void MainWindowController::reportScreenChange() {
    // Once the move has settled: the window system may deliver the new screen before the new geometry.
    if (_screenChangeQueued) return;
    _screenChangeQueued = true;
    QTimer::singleShot(0, this, [this] {
        _screenChangeQueued = false;
        if (!_window) return;
        watchScreen();
        for (auto* l : _listeners) l->onWindowScreenChanged();
    });
}

void MainWindowController::bringToFront() {
    if (_window->isMinimized()) _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
    _window->show();
    _window->raise();
    _window->activateWindow();
}

void MainWindowController::maximize() { _window->setWindowState(_window->windowState() | Qt::WindowMaximized); }
void MainWindowController::show() { _window->show(); }
void MainWindowController::focus() {
    _window->raise();
    _window->activateWindow();
}
bool MainWindowController::isMaximized() const { return _lateResize ? false : _window->isMaximized(); }
QSizeF MainWindowController::size() const { return _lateResize ? *_lateResize : QSizeF(_window->size()); }

void MainWindowController::reportMaximize() {
    if (!_resizeEnd.isActive()) {
        for (auto* l : _listeners) l->onWindowMaximize();
        return;
    }
    // A resize that ended within the quiet period before the maximize is stored first, or it is lost. Which
    // size was the user's is known once the maximized geometry has arrived: some window systems deliver the
    // maximized size as a resize just before the state change, and then the user's size is the one that
    // resize started from.
    _resizeEnd.stop();
    _maximizePending = PendingResize{_pendingSize, _sizeBeforePending};
    _maximizeSettled.start();
}

void MainWindowController::settleMaximize() {
    if (!_maximizePending) return;
    const PendingResize pending = *_maximizePending;
    _maximizePending.reset();
    _maximizeSettled.stop();
    if (!_window) return;
    const QSize normal = pending.size == _window->size() ? pending.before : pending.size;
    if (normal.isValid()) {
        // Listeners ask for the state and size while being told: answer as things stood then.
        _lateResize = QSizeF(normal);
        for (auto* l : _listeners) l->onWindowResized();
        _lateResize.reset();
    }
    for (auto* l : _listeners) l->onWindowMaximize();
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && _ready) {
        switch (event->type()) {
        case QEvent::Resize:
            if (_window->isMaximized() && _maximizePending) {
                settleMaximize(); // the maximized geometry has arrived
            } else if (!_window->isMaximized() && !_window->isMinimized()) {
                const auto* resize = static_cast<QResizeEvent*>(event);
                _pendingSize = resize->size();
                _sizeBeforePending = resize->oldSize();
                _resizeEnd.start();
            }
            break;
        case QEvent::Move:
            for (auto* l : _listeners) l->onWindowMoved();
            break;
        case QEvent::Show:
            if (QWindow* handle = _window->windowHandle(); handle && !_watchedScreen) {
                connect(handle, &QWindow::screenChanged, this, &MainWindowController::reportScreenChange,
                        Qt::UniqueConnection);
                watchScreen();
            }
            break;
        case QEvent::WindowStateChange: {
            const bool maximized = _window->isMaximized();
            if (maximized != _wasMaximized) {
                _wasMaximized = maximized;
                if (maximized) {
                    reportMaximize();
                } else {
                    settleMaximize();
                    _resizeEnd.stop();
                    // The restored geometry arrives after the state change: report it once applied.
                    QTimer::singleShot(50, this, [this] {
                        for (auto* l : _listeners) l->onWindowUnmaximize();
                    });
                }
            }
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vl
