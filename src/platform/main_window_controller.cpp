#include "platform/main_window_controller.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindowStateChangeEvent>

namespace vl {

MainWindowController::MainWindowController(QWidget* window, int resizeQuietMs) : _window(window) {
    _resizeEnd.setSingleShot(true);
    _resizeEnd.setInterval(resizeQuietMs);
    connect(&_resizeEnd, &QTimer::timeout, this, [this] {
        for (auto* l : _listeners) l->onWindowResized();
    });
    _window->installEventFilter(this);
}

void MainWindowController::waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready) {
    _window->setWindowState(Qt::WindowNoState);
    _window->setMinimumSize(options.minimumSize.toSize());
    _window->resize(options.size.toSize());
    QPalette p = _window->palette();
    p.setColor(QPalette::Window, options.backgroundColor);
    _window->setPalette(p);
    if (options.center) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), options.size.toSize());
            frame.moveCenter(screen->availableGeometry().center());
            _window->move(frame.topLeft());
        }
    }
    _ready = true;
    if (ready) ready();
}

void MainWindowController::maximize() { _window->setWindowState(_window->windowState() | Qt::WindowMaximized); }
void MainWindowController::show() { _window->show(); }
void MainWindowController::focus() {
    _window->raise();
    _window->activateWindow();
}
bool MainWindowController::isMaximized() const { return _window->isMaximized(); }
QSizeF MainWindowController::size() const { return _window->size(); }

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && _ready) {
        switch (event->type()) {
        case QEvent::Resize:
            if (!_window->isMaximized() && !_window->isMinimized()) _resizeEnd.start();
            break;
        case QEvent::Move:
            for (auto* l : _listeners) l->onWindowMoved();
            break;
        case QEvent::WindowStateChange: {
            const bool maximized = _window->isMaximized();
            if (maximized != _wasMaximized) {
                _wasMaximized = maximized;
                _resizeEnd.stop();
                if (maximized) {
                    for (auto* l : _listeners) l->onWindowMaximize();
                } else {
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
