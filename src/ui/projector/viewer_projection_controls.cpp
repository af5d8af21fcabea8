/*
 * Adds the viewer's actual-size zoom and the projection button. ActualSizeZoom computes a zoom
 * from the view's screen calibration and its pixels per point, then applies it through the
 * viewer's own setter. It stays active until a zoom change it did not make arrives. While active,
 * it applies the zoom again when the window changes screen or the screen is recalibrated.
 * makeButton wires both actions to one split button, and makeProjectButton only forwards a click.
 */
#include "ui/projector/viewer_projection_controls.h"

#include "ui/projector/screen_calibration.h"
#include "ui/components/page_view/pdf_page_view.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <cmath>
#include <QCoreApplication>

namespace vl {

ActualSizeZoom::ActualSizeZoom(PdfPageView* view, std::function<void(double)> setZoom, QObject* parent)
    : QObject(parent), _view(view), _setZoom(std::move(setZoom)) {
    // Another zoom chosen by the customer ends actual size.
    connect(view, &PdfPageView::zoomFactorChanged, this, [this](qreal factor) {
        // Any zoom change other than the one last applied turns actual size off; the tolerance
        // absorbs floating-point noise.
        if (_active && std::abs(factor - _applied) > 1e-9) _active = false;
    });
}

double ActualSizeZoom::zoom() const {
    if (!_view) return 1;
    // A view not yet placed on a screen falls back to the primary screen, so a zoom can still be
    // computed.
    QScreen* screen = _view->screen() ? _view->screen() : QGuiApplication::primaryScreen();
    return actualSizeZoom(screen, _view->pixelsPerPoint());
}

void ActualSizeZoom::activate() {
    if (!_view) return;
    _active = true;
    _applied = zoom();
    _setZoom(_applied);
    // The zoom may have been held within the viewer's range.
    _applied = _view->zoomFactor();
    _follow();
}

void ActualSizeZoom::_follow() {
    QWidget* top = _view ? _view->window() : nullptr;
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (!handle) return;
    // Connected once per window; the window moving to another screen re-applies the zoom.
    if (!property("following").toBool()) {
        setProperty("following", true);
        connect(handle, &QWindow::screenChanged, this, [this] {
            if (_active) activate();
        });
    }
}

void ActualSizeZoom::calibrate() {
    if (!_view) return;
    ScreenCalibrationDialog dialog(_view->screen(), _view->window());
    // The dialog is modal; the zoom is applied again only when the calibration was accepted and
    // actual size is on.
    if (dialog.exec() == QDialog::Accepted && _active) activate();
}

QToolButton* ActualSizeZoom::makeButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("actualSizeButton"));
    button->setText(tr("Actual size"));
    button->setToolTip(tr("Actual size (Ctrl+1)"));
    // Split button: clicking its face activates actual size, and its arrow opens the menu holding
    // calibration.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setCursor(Qt::PointingHandCursor);
    auto* menu = new QMenu(button);
    QAction* calibrate = menu->addAction(tr("Calibrate screen…"));
    calibrate->setObjectName(QStringLiteral("calibrateScreenAction"));
    connect(calibrate, &QAction::triggered, this, &ActualSizeZoom::calibrate);
    button->setMenu(menu);
    connect(button, &QToolButton::clicked, this, &ActualSizeZoom::activate);
    return button;
}

QPushButton* makeProjectButton(QWidget* parent, std::function<void()> onClick) {
    // A free function has no tr(), so the text uses ActualSizeZoom's translation context
    // explicitly.
    auto* button = new QPushButton(QCoreApplication::translate("vl::ActualSizeZoom", "Project…"), parent);
    button->setObjectName(QStringLiteral("projectButton"));
    button->setToolTip(QCoreApplication::translate("vl::ActualSizeZoom", "Project this page onto the cutting table"));
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] { onClick(); });
    return button;
}

} // namespace vl
