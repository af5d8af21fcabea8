/*
 * Picks the main window's start size and minimum from the stored preferences and the screen's free
 * room, and keeps the size and maximized state in the preferences as the window changes.
 * initialize keeps the controller and preferences, registers the service as the controller's
 * listener, and shows the window once the controller has applied the options. Each listener
 * callback that acts returns early until initialize has set the controller. minimumFor and
 * fitToScreen are pure size helpers, shared by start-up and by screen changes.
 */
#include "core/services/window_service.h"
#include "core/common/preferences.h"

#include <algorithm>
#include <cmath>

namespace vl {

namespace {
const QString kWidth = QStringLiteral("window_width");
const QString kHeight = QStringLiteral("window_height");
const QString kMaximized = QStringLiteral("window_is_maximized");
} // namespace

WindowService& WindowService::instance() {
    static WindowService service;
    return service;
}

// Each room dimension is floored to whole pixels and then caps the 800 x 600 minimum: free room of
// 1024.7 x 500.2 gives 800 x 500.
QSizeF WindowService::minimumFor(QSizeF available) {
    const QSizeF minimum(kMinimumWidth, kMinimumHeight);
    if (available.isEmpty()) return minimum;
    return minimum.boundedTo(QSizeF(std::floor(available.width()), std::floor(available.height())));
}

QSizeF WindowService::fitToScreen(QSizeF size, QSizeF available) {
    // Unknown room, or a size that already fits in both directions, comes back unchanged.
    if (available.isEmpty() || (size.width() <= available.width() && size.height() <= available.height())) return size;
    // The smaller ratio keeps the aspect: 1280 x 800 on 1000 x 700 of room gives min(0.78125,
    // 0.875), so 1000 x 625.
    const double scale = std::min(available.width() / size.width(), available.height() / size.height());
    // Whole pixels that still fit; a very wide or tall size keeps at least the minimum the screen allows.
    const QSizeF fitted(std::floor(size.width() * scale), std::floor(size.height() * scale));
    return fitted.expandedTo(minimumFor(available));
}

WindowOptions WindowService::optionsFor(Preferences* preferences, QSizeF available) {
    WindowOptions o;
    bool okW = false, okH = false;
    const double w = preferences->value(kWidth).toDouble(&okW);
    const double h = preferences->value(kHeight).toDouble(&okH);
    const bool hasWidth = preferences->contains(kWidth);
    // The stored size is used only when both values are stored and read as numbers; otherwise the
    // default 1280 x 800 is used.
    o.size = (okW && okH && preferences->contains(kHeight)) ? QSizeF(w, h) : QSizeF(kDefaultWidth, kDefaultHeight);
    // Centring follows the width key alone, so a stored width with no stored height is not centred
    // unless it is shrunk below.
    o.center = !hasWidth;
    // A first-run size too large for a small screen, or a remembered one from a screen no longer there.
    const QSizeF fitted = fitToScreen(o.size, available);
    if (fitted != o.size) {
        o.size = fitted;
        o.center = true;
    }
    o.minimumSize = minimumFor(available);
    o.backgroundColor = Qt::white;
    o.skipTaskbar = false;
    o.normalTitleBar = true;
    return o;
}

void WindowService::initialize(WindowController* controller, Preferences* preferences) {
    _controller = controller;
    _preferences = preferences;
    _controller->ensureInitialized();
    _controller->addListener(this);
    const WindowOptions options = optionsFor(preferences, _controller->availableSize());
    const bool maximized = preferences->value(kMaximized).toBool();
    // Maximizing runs only after the controller has applied the options and just before the window
    // is shown.
    _controller->waitUntilReadyToShow(options, [this, maximized] {
        if (maximized) _controller->maximize();
        _controller->show();
        _controller->focus();
    });
}

void WindowService::storeSize() {
    const QSizeF s = _controller->size();
    _preferences->setValue(kWidth, s.width());
    _preferences->setValue(kHeight, s.height());
}

void WindowService::onWindowResized() {
    if (!_controller) return;
    const bool maximized = _controller->isMaximized();
    _preferences->setValue(kMaximized, maximized);
    // A maximized size never overwrites the remembered normal size.
    if (!maximized) storeSize();
}

void WindowService::onWindowMaximize() {
    if (!_controller) return;
    _preferences->setValue(kMaximized, true);
}

void WindowService::onWindowUnmaximize() {
    if (!_controller) return;
    _preferences->setValue(kMaximized, false);
    // The size after unmaximizing is the normal size, so it is stored as the one to restore.
    storeSize();
}

// The window's position is never stored.
void WindowService::onWindowMoved() {}

void WindowService::onWindowScreenChanged() {
    if (!_controller) return;
    const QSizeF available = _controller->availableSize();
    // With unknown room nothing is refitted.
    if (available.isEmpty()) return;
    _controller->refit(minimumFor(available), fitToScreen(_controller->size(), available));
}

} // namespace vl
