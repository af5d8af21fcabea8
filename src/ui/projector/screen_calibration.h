#pragma once
// Actual size on screen: the glass's real pixels per inch for each screen
// (measured by the customer against a bank card or a ruler, stored per screen
// name and resolution; the system's report until then), and the dialog that
// measures it.

#include "core/projection/projector_setups.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QScreen;
class QSpinBox;
class QStackedWidget;

namespace vl {

ScreenIdentity screenIdentity(const QScreen* screen);
// Logical pixels per inch of glass on `screen`: the stored calibration, or what
// the system reports.
double screenPixelsPerInch(const QScreen* screen);
// The zoom at which a view drawing `viewPixelsPerPoint` logical pixels per
// point at zoom 1 shows one inch of the page as one inch of `screen`'s glass.
double actualSizeZoom(const QScreen* screen, double viewPixelsPerPoint);

class CardRectangle;

// "Calibrate screen…": a rectangle resized until it matches a bank card held to
// the glass, or a line measured with a ruler. Saves for the screen it is on.
class ScreenCalibrationDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScreenCalibrationDialog(QScreen* screen, QWidget* parent = nullptr);

    // Pixels per inch the current entry gives; none when the entry is not usable.
    std::optional<double> measuredPixelsPerInch() const;
    // The card's width on screen, logical pixels (the dialog's handle and field).
    void setCardWidthPixels(int pixels);
    int cardWidthPixels() const;
    // Ruler mode: the line's measured length, in the unit chosen.
    void setRulerMode(bool ruler);
    void setRulerMeasurement(const QString& text, LengthUnit unit);
    static constexpr int kRulerLinePixels = 480;

    // Stores the measurement for the screen; false (and a message) when unusable.
    bool save();

private:
    void _update();

    QScreen* _screen;
    QStackedWidget* _modes = nullptr;
    CardRectangle* _card = nullptr;
    QSpinBox* _cardWidth = nullptr;
    QLineEdit* _rulerLength = nullptr;
    QComboBox* _rulerUnit = nullptr;
    QComboBox* _mode = nullptr;
    QLabel* _result = nullptr;
};

} // namespace vl
