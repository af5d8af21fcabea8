/*
 * Paints a rounded, raised push button itself: the label in upper case, an optional tinted icon,
 * and a centred spinner child in place of the content while loading. The enabled and loading flags
 * are kept apart from QPushButton's own enabled state. Each setter of those flags goes through
 * refresh, which syncs that state, the cursor and the spinner, then repaints. Clicks reach the
 * press action only through isPressable.
 */
#include "ui/components/base_button.h"
#include "ui/components/app_styles.h"
#include "ui/components/spinner.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace vl {

namespace {
constexpr int kPadH = 32;
constexpr int kPadV = 18;
constexpr int kIconGap = 8;
constexpr int kIconSize = 20;
} // namespace

BaseButton::BaseButton(const QString& text, std::function<void()> onPressed, bool isEnabled, bool isLoading,
                       QIcon icon, Colors colors, QWidget* parent)
    : QPushButton(parent), _label(text), _onPressed(std::move(onPressed)), _isEnabled(isEnabled),
      _isLoading(isLoading), _icon(std::move(icon)), _colors(colors), _spinner(new Spinner(this, 20)) {
    setFont(AppStyles::buttonTextStyle().font());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    connect(this, &QPushButton::clicked, this, [this] {
        // The button stays enabled while loading, so clicks still arrive here and this check drops
        // them; a missing action drops them too.
        if (isPressable()) _onPressed();
    });
    refresh();
}

void BaseButton::setLabel(const QString& text) {
    _label = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void BaseButton::setEnabledState(bool isEnabled) {
    _isEnabled = isEnabled;
    refresh();
}

void BaseButton::setLoading(bool isLoading) {
    _isLoading = isLoading;
    refresh();
}

void BaseButton::setButtonIcon(const QIcon& icon) {
    _icon = icon;
    updateGeometry();
    update();
}

QColor BaseButton::currentBackground() const {
    return (_isEnabled && !_isLoading) ? _colors.background : _colors.disabledBackground;
}
QColor BaseButton::currentForeground() const {
    return (_isEnabled && !_isLoading) ? _colors.foreground : _colors.disabledForeground;
}
QColor BaseButton::spinnerColor() const { return _isEnabled ? QColor(Qt::white) : _colors.disabledForeground; }

void BaseButton::refresh() {
    // A disabled QPushButton would drop keyboard focus and clicks entirely; keep it
    // enabled while loading so the spinner stays visible, and ignore presses instead.
    QPushButton::setEnabled(_isEnabled || _isLoading);
    setCursor((_isEnabled && !_isLoading) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _spinner->setColor(spinnerColor());
    _spinner->setVisible(_isLoading);
    // Called with no event to recentre the spinner now; the override ignores its argument.
    resizeEvent(nullptr);
    update();
}

// Width is the text, plus the icon and gap, plus 32 on each side: 100 px of text with an icon
// gives 100 + 28 + 64 = 192. Height is the larger of the font height and 20, plus 36.
QSize BaseButton::sizeHint() const {
    const QFontMetrics fm(font());
    int w = fm.horizontalAdvance(displayedText());
    if (!_icon.isNull()) w += kIconSize + kIconGap;
    const int h = std::max(fm.height(), kIconSize);
    return {w + 2 * kPadH, h + 2 * kPadV};
}

void BaseButton::resizeEvent(QResizeEvent*) {
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
}

void BaseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel is kept free on three sides and two at the bottom, where the shadow offset by 1.5
    // shows.
    QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
    // Raised look: a soft shadow under the body.
    if (_isEnabled && !_isLoading) {
        QPainterPath shadow;
        shadow.addRoundedRect(r.translated(0, 1.5), 4, 4);
        p.fillPath(shadow, QColor(0, 0, 0, isDown() ? 30 : 55));
    }
    QPainterPath body;
    body.addRoundedRect(r, 4, 4);
    QColor bg = currentBackground();
    // Pressed darkens and hover lightens only when a press would act.
    if (isPressable() && isDown()) bg = bg.darker(115);
    else if (isPressable() && underMouse()) bg = bg.lighter(108);
    p.fillPath(body, bg);
    // A white body gets a faint outline so it stays visible on a white background.
    if (bg == QColor(Qt::white)) {
        p.setPen(QPen(QColor(0, 0, 0, 30), 1));
        p.drawPath(body);
    }
    if (hasFocus() && isPressable()) {
        p.setPen(QPen(QColor(255, 255, 255, 160), 1.5, Qt::DotLine));
        p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 3, 3);
    }
    if (_isLoading) return; // only the spinner child shows

    const QString text = displayedText();
    const QFontMetrics fm(font());
    int contentW = fm.horizontalAdvance(text);
    if (!_icon.isNull()) contentW += kIconSize + kIconGap;
    // Icon and text are centred as one block, so the text is drawn left-aligned from x.
    int x = (width() - contentW) / 2;
    const QColor fg = currentForeground();
    if (!_icon.isNull()) {
        QPixmap pm = _icon.pixmap(kIconSize, kIconSize);
        // Tint the icon with the label colour.
        QPainter ip(&pm);
        // SourceIn keeps the icon's alpha but replaces its colour with fg.
        ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
        ip.fillRect(pm.rect(), fg);
        ip.end();
        p.drawPixmap(x, (height() - kIconSize) / 2, pm);
        x += kIconSize + kIconGap;
    }
    p.setPen(fg);
    p.setFont(font());
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

} // namespace vl
