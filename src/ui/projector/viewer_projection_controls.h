#pragma once
// What the viewer gains from the projector work, kept here so the viewer's own
// files change by a few lines: the "Actual size" zoom (with "Calibrate screen…"
// in its menu) and the "Project…" button of the print panel.

#include <QObject>
#include <QPointer>

#include <functional>

class QPushButton;
class QScreen;
class QToolButton;
class QWidget;

namespace vl {

class PdfPageView;

// Shows one inch of the page as one inch of glass on the screen the view is on,
// and keeps it so when the window moves to another screen, until the customer
// zooms some other way.
class ActualSizeZoom : public QObject {
    Q_OBJECT
public:
    // `setZoom` applies a zoom as the viewer's own zoom controls do.
    ActualSizeZoom(PdfPageView* view, std::function<void(double)> setZoom, QObject* parent = nullptr);

    void activate();
    bool isActive() const { return _active; }
    // The zoom actual size needs on the view's screen now.
    double zoom() const;
    // "Actual size" (objectName "actualSizeButton"), its menu holding "Calibrate screen…".
    QToolButton* makeButton(QWidget* parent);
    // Opens the screen calibration for the view's screen; applies the result if active.
    void calibrate();

private:
    void _follow();

    QPointer<PdfPageView> _view;
    std::function<void(double)> _setZoom;
    bool _active = false;
    double _applied = 0;
    QPointer<QScreen> _screen;
};

QPushButton* makeProjectButton(QWidget* parent, std::function<void()> onClick);

} // namespace vl
