/*
 * A QLineEdit whose style sheet draws the outline lowered by kTopRoom and padded around the icon
 * and trailing widget; paintEvent then adds the icon and the label on top. The label rests inside
 * the box while the field is empty and unfocused, and otherwise floats onto the top of the
 * outline. Focus and text changes repaint, so the label moves at once. applyStyle must run again
 * whenever compact mode or the trailing widget changes, since both alter the sheet.
 */
#include "ui/components/outlined_field.h"
#include "ui/components/app_styles.h"

#include <QPainter>
#include <QStyleOptionFrame>

namespace vl {

namespace {
// Room above the outline for the floating label.
constexpr int kTopRoom = 9;
constexpr int kFieldHeight = 52;
constexpr int kCompactFieldHeight = 38;
constexpr int kIconSize = 20;
constexpr int kIconLeft = 14;
constexpr int kTrailingRoom = 44;

QFont labelFont(qreal size) {
    TextStyle s = AppStyles::bodyText();
    s.size = size;
    s.weight = 600;
    return s.font();
}
} // namespace

OutlinedField::OutlinedField(const QString& label, const QPixmap& leadingIcon, QWidget* parent)
    : QLineEdit(parent), _label(label), _icon(leadingIcon) {
    setAccessibleName(label);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(this, &QLineEdit::textChanged, this, [this] { update(); });
    applyStyle();
}

void OutlinedField::applyStyle() {
    const QString navy = AppStyles::css(AppStyles::primaryColor());
    // With an icon, the text starts after it: 14 + 20 + 10 = 44 px.
    const int left = _icon.isNull() ? 12 : kIconLeft + kIconSize + 10;
    const int right = _trailing ? kTrailingRoom : 12;
    setStyleSheet(QStringLiteral("QLineEdit { border: 1.5px solid %1; border-radius: 4px; margin-top: %2px;"
                                 " padding: 0 %3px 0 %4px; background: rgba(255,255,255,235);"
                                 " font-family: \"Montserrat\"; font-size: %5px; font-weight: 500;"
                                 " color: rgba(0,0,0,221); selection-background-color: %1; }"
                                 "QLineEdit:focus { border: 2px solid %1; }")
                      .arg(navy)
                      .arg(kTopRoom)
                      .arg(right)
                      .arg(left)
                      .arg(_compact ? 14 : 15));
}

void OutlinedField::setCompact(bool compact) {
    _compact = compact;
    applyStyle();
    updateGeometry();
}

void OutlinedField::setTrailingWidget(QWidget* widget) {
    _trailing = widget;
    // Reparenting hides a widget in Qt, hence the explicit show.
    widget->setParent(this);
    widget->show();
    applyStyle();
    // Places the widget now rather than on the next resize; with no event, the base handler is
    // skipped.
    resizeEvent(nullptr);
}

QSize OutlinedField::sizeHint() const {
    // Box height plus the room above it: 52 + 9 = 61, or 47 when compact.
    return _compact ? QSize(120, kCompactFieldHeight + kTopRoom) : QSize(350, kFieldHeight + kTopRoom);
}
QSize OutlinedField::minimumSizeHint() const {
    return _compact ? QSize(60, kCompactFieldHeight + kTopRoom) : QSize(160, kFieldHeight + kTopRoom);
}

void OutlinedField::resizeEvent(QResizeEvent* event) {
    if (event) QLineEdit::resizeEvent(event);
    if (_trailing) {
        const QSize s = _trailing->sizeHint();
        const int boxTop = kTopRoom;
        const int boxHeight = height() - kTopRoom;
        // The widget's right edge sits 8 px inside, and it is centred in the box. A 24 px high
        // widget in a 61 px field has its top at 9 + (52 - 24) / 2 = 23.
        _trailing->setGeometry(width() - s.width() - 8, boxTop + (boxHeight - s.height()) / 2, s.width(), s.height());
    }
}

void OutlinedField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    update();
}

void OutlinedField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    update();
}

void OutlinedField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int boxTop = kTopRoom;
    const int boxHeight = height() - kTopRoom;
    if (!_icon.isNull()) {
        const QRect iconRect(kIconLeft, boxTop + (boxHeight - kIconSize) / 2, kIconSize, kIconSize);
        p.drawPixmap(iconRect, _icon);
    }
    const int textLeft = _icon.isNull() ? 14 : kIconLeft + kIconSize + 12;
    if (labelFloats()) {
        // The label interrupts the outline, with a small gap on either side.
        const QFont f = labelFont(12);
        const QFontMetrics fm(f);
        const int w = fm.horizontalAdvance(_label);
        const QRect gap(10, boxTop - fm.height() / 2, w + 8, fm.height());
        // A 4 px white strip over the outline's top edge hides the border behind the label. The
        // gap is 4 px wider than the text on each side.
        p.fillRect(QRect(gap.left(), boxTop - 2, gap.width(), 4), QColor(255, 255, 255));
        p.setFont(f);
        // Navy when focused, grey otherwise.
        p.setPen(hasFocus() ? AppStyles::primaryColor() : QColor::fromRgba(0x99000000));
        p.drawText(gap, Qt::AlignCenter, _label);
    } else {
        p.setFont(labelFont(14));
        p.setPen(QColor::fromRgba(0x99000000));
        // The resting label stops short of the trailing widget's room.
        const QRect rest(textLeft, boxTop, width() - textLeft - (_trailing ? kTrailingRoom : 12), boxHeight);
        p.drawText(rest, Qt::AlignVCenter | Qt::AlignLeft, _label);
    }
}

} // namespace vl
