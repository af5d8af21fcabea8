/*
 * Paints a white fill and the background picture, cropped to cover the widget, behind a single
 * child held in a margin-less vertical layout. setChild swaps that child, and coverSourceRect
 * picks the part of the picture to draw.
 */
#include "ui/components/app_background.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vl {

AppBackground::AppBackground(QWidget* child, QWidget* parent)
    : QWidget(parent), _image(QStringLiteral(":/assets/images/BG.png")) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setChild(child);
}

void AppBackground::setChild(QWidget* child) {
    // The old child leaves the layout at once but is deleted later, so code still running inside
    // it is not cut off.
    if (_child) {
        layout()->removeWidget(_child);
        _child->deleteLater();
    }
    // A null child is replaced by an empty placeholder, so the layout always holds exactly one
    // widget.
    _child = child ? child : new QWidget(this);
    layout()->addWidget(_child);
}

QRectF AppBackground::coverSourceRect(const QSizeF& image, const QSizeF& target) {
    // An empty image or target gives a null rectangle, which also avoids dividing by zero below.
    if (image.isEmpty() || target.isEmpty()) return {};
    // The larger ratio fills both sides. For example, a 200×100 image on a 100×100 target gives
    // scale max(0.5, 1) = 1, a visible 100×100 and the source (50, 0, 100, 100).
    const qreal scale = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF visible(target.width() / scale, target.height() / scale);
    return {(image.width() - visible.width()) / 2, (image.height() - visible.height()) / 2, visible.width(),
            visible.height()};
}

void AppBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (_image.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRectF(rect()), _image, coverSourceRect(_image.size(), size()));
}

} // namespace vl
