#pragma once
// The projector's own window: full screen on the projector, showing the frame
// the renderer made pixel for pixel, the calibration quad while calibrating,
// or nothing (blackout).

#include "core/projection/homography.h"

#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace vl {

// The projector's size in device pixels. VL_PROJECTOR_AREA="X,Y,W,H" puts a
// stand-in projector on part of one screen instead (one wide virtual screen
// for demonstrations, where X shows no second screen).
QSize projectorPixels(const QScreen* screen);

class ProjectorWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProjectorWindow(QWidget* parent = nullptr);

    // Full screen on `screen`.
    void showOn(QScreen* screen);
    QScreen* projectorScreen() const { return _screen; }
    // The projector's size in device pixels (the frames are made at this size).
    QSize pixelSize() const;

    void setFrame(const QImage& frame);
    const QImage& frame() const { return _frame; }
    // The quad (device pixels) and its selected corner, drawn over the frame while calibrating.
    void setCalibrationQuad(std::optional<Quad> quad, int selectedCorner);
    void setBlackout(bool on);
    bool isBlackout() const { return _blackout; }

Q_SIGNALS:
    void blackoutToggled(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QScreen> _screen;
    QImage _frame;
    std::optional<Quad> _quad;
    int _selected = -1;
    bool _blackout = false;
};

} // namespace vl
