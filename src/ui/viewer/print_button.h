#pragma once
#include "ui/viewer/viewer_icons.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace vl {

// One of the viewer's two print entry points: an icon above two lines of text
// on a rounded block. Enabled: `color` behind white; disabled: light grey
// behind grey, and a tap does nothing. The background fades over 200 ms.
class PrintButton : public QWidget {
    Q_OBJECT
public:
    PrintButton(ViewerIcon icon, const QString& text, const QColor& color, bool isEnabled,
                std::function<void()> onPressed, QWidget* parent = nullptr);

    void setEnabledState(bool isEnabled);
    bool isEnabledState() const { return _isEnabled; }
    QString text() const { return _text; }
    // The colour being drawn (mid-fade while the animation runs).
    QColor currentBackground() const { return _background; }
    QColor targetBackground() const;
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QColor disabledBackground() { return QColor::fromRgba(0xFFE0E0E0); }
    static QColor disabledForeground() { return QColor::fromRgba(0xFF9E9E9E); }

    // As a click: Space or Enter with the focus on it, and a screen reader's press.
    void press();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ViewerIcon _icon;
    QString _text;
    QColor _color;
    bool _isEnabled;
    std::function<void()> _onPressed;
    QColor _background;
    QVariantAnimation* _fade;
};

} // namespace vl
