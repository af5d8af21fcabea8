/*
 * Draws a clickable block with an icon above one or more centred text lines, and runs its callback
 * when pressed by a left-button release, a key or press(). The enabled flag sets the target
 * background, the text colour, the cursor and a dynamic property. setEnabledState fades
 * _background from the colour now drawn to the new target, and paintEvent paints whatever
 * _background holds. sizeHint gives the content height that paintEvent also uses for vertical
 * centring, so the two must change together.
 */
#include "ui/viewer/print_button.h"

#include "ui/components/accessible_control.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace vl {
namespace {
// Pixel units shared by sizeHint and paintEvent; kLineHeight scales the font height into each text
// line's step.
constexpr int kIconSize = 22;
constexpr int kGap = 4;
constexpr int kPadding = 10;
constexpr qreal kLineHeight = 1.2;

// Built afresh on each call; sizing and painting both measure with it, so changing it moves the
// hint and the drawing together.
QFont labelFont() {
    QFont font(QStringLiteral("Montserrat"));
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}
} // namespace

PrintButton::PrintButton(ViewerIcon icon, const QString& text, const QColor& color, bool isEnabled,
                         std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), _icon(icon), _text(text), _color(color), _isEnabled(isEnabled),
      _onPressed(std::move(onPressed)), _fade(new QVariantAnimation(this)) {
    // Starts at the target colour without a fade, so the first paint already shows the right
    // state.
    _background = targetBackground();
    _fade->setDuration(200);
    // Each animation step copies the interpolated colour into _background and repaints; parented
    // to this widget, the animation is deleted with it.
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _background = value.value<QColor>();
        update();
    });
    setCursor(isEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleControl(this, QAccessible::Button); // before anything asks for its interface
    // Newlines become spaces so the name reads as one phrase: "Current\nPage" becomes "Current
    // Page".
    setAccessibleName(QString(text).replace(u'\n', u' '));
    // Tab reaches it; a click leaves the focus on the page.
    setFocusPolicy(Qt::TabFocus);
    setProperty("enabledState", isEnabled);
}

QColor PrintButton::targetBackground() const { return _isEnabled ? _color : disabledBackground(); }
QColor PrintButton::foreground() const { return _isEnabled ? QColor(Qt::white) : disabledForeground(); }

void PrintButton::setEnabledState(bool isEnabled) {
    // An unchanged state returns early, so no fade restarts.
    if (isEnabled == _isEnabled) return;
    _isEnabled = isEnabled;
    setProperty("enabledState", isEnabled);
    setCursor(isEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Stopping and restarting from the colour being drawn lets a toggle in mid-fade turn back
    // smoothly from there instead of jumping.
    _fade->stop();
    _fade->setStartValue(_background);
    _fade->setEndValue(targetBackground());
    _fade->start();
    update();
}

QSize PrintButton::sizeHint() const {
    const qreal line = QFontMetricsF(labelFont()).height() * kLineHeight;
    // One line more than the newlines: "Tiled\nPage" gives 2.
    const int lines = int(_text.count(u'\n')) + 1;
    // Width is always 90; height is 2×10 + 22 + 4 + lines×line, rounded by adding 0.5 before
    // truncating.
    return {90, int(kPadding * 2 + kIconSize + kGap + lines * line + 0.5)};
}

QSize PrintButton::minimumSizeHint() const {
    // Never narrower than its longest line (a translation may be longer than the English).
    int widest = 0;
    for (const QString& part : _text.split(u'\n'))
        widest = std::max(widest, QFontMetrics(labelFont()).horizontalAdvance(part));
    // The widest line plus 6 px, never below 60, with sizeHint's height.
    return {std::max(60, widest + 6), sizeHint().height()};
}

void PrintButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_background);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);

    const QColor fg = foreground();
    const QSize hint = sizeHint();
    // Centres the hinted block in the real height; in a shorter widget the difference is negative
    // and top falls below kPadding.
    const int top = (height() - hint.height()) / 2 + kPadding;
    painter.drawPixmap((width() - kIconSize) / 2, top, viewerIconPixmap(_icon, kIconSize, fg, devicePixelRatioF()));

    // A dotted ring inset 3 px, drawn only while the widget has focus.
    if (hasFocus()) {
        painter.setPen(QPen(fg, 1.5, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 4, 4);
    }

    painter.setPen(fg);
    painter.setFont(labelFont());
    const qreal line = QFontMetricsF(labelFont()).height() * kLineHeight;
    qreal y = top + kIconSize + kGap;
    // Each line gets its own full-width rect one line step high, and y advances by the same step
    // sizeHint counts.
    for (const QString& part : _text.split(u'\n')) {
        painter.drawText(QRectF(0, y, width(), line), Qt::AlignCenter, part);
        y += line;
    }
}

// Accepting the press keeps the mouse on this widget, so the matching release comes here.
void PrintButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void PrintButton::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside the widget counts, so dragging off before letting go
    // cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    press();
}

void PrintButton::press() {
    // A disabled button or an empty callback makes this do nothing.
    if (_isEnabled && _onPressed) _onPressed();
}

void PrintButton::keyPressEvent(QKeyEvent* event) {
    // Accepted press keys act as a click and are consumed; any other key goes to QWidget, so Tab
    // still moves the focus.
    if (isPressKey(event)) {
        press();
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

} // namespace vl
