#pragma once
#include <QPixmap>
#include <QWidget>

namespace vl {

// White, then the shared background picture scaled to cover the whole area
// (aspect kept, centred, overflow cropped), then the child on top.
class AppBackground : public QWidget {
    Q_OBJECT
public:
    explicit AppBackground(QWidget* child = nullptr, QWidget* parent = nullptr);
    void setChild(QWidget* child);
    QWidget* child() const { return _child; }
    // Source rectangle of the picture drawn for a target of `size` (cover rule).
    static QRectF coverSourceRect(const QSizeF& image, const QSizeF& target);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* _child = nullptr;
    QPixmap _image;
};

} // namespace vl
