/*
 * Works out how many pixels per inch a screen has and lets the user measure it.
 * screenPixelsPerInch prefers a value stored for the screen's name and device pixel size, then the
 * system's physical value if plausible, then the logical one. ScreenCalibrationDialog measures
 * either with a drawn bank card, whose width is held by a spin box that card drags set, or by the
 * typed length of a fixed line; save stores the result under the screen's identity and the reset
 * button forgets it.
 */
#include "ui/projector/screen_calibration.h"

#include "core/common/length_units.h"
#include "core/common/number_format.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <QCoreApplication>

namespace vl {

ScreenIdentity screenIdentity(const QScreen* screen) {
    // A null screen gives an empty identity.
    if (!screen) return {};
    // The identity uses device pixels, so the same screen at another resolution or ratio is a
    // different identity with its own stored value.
    const QSize pixels = (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
    return {screen->name(), pixels};
}

double screenPixelsPerInch(const QScreen* screen) {
    // Without a screen, 96 pixels per inch is used.
    if (!screen) return 96;
    if (const std::optional<double> stored = storedScreenPixelsPerInch(screenIdentity(screen))) return *stored;
    const double reported = screen->physicalDotsPerInchX();
    // A reported physical value outside the plausible range falls back to the logical dots per
    // inch.
    return isPlausibleScreenPixelsPerInch(reported) ? reported : screen->logicalDotsPerInchX();
}

double actualSizeZoom(const QScreen* screen, double viewPixelsPerPoint) {
    // Zero, negative or NaN pixels per point give zoom 1; the negated test is what also catches
    // NaN.
    if (!(viewPixelsPerPoint > 0)) return 1;
    // The zoom that makes one point a seventy-second of a real inch: at 96 pixels per inch and 1
    // view pixel per point, the zoom is 96 / 72 = 1.333.
    return screenPixelsPerInch(screen) / (72.0 * viewPixelsPerPoint);
}

// The card drawn at its width; dragging its right edge resizes it.
class CardRectangle : public QWidget {
public:
    explicit CardRectangle(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("calibrationCard"));
        // Tall enough for the card at its widest, 600 pixels, plus the 10 pixel margin above and
        // below.
        setMinimumHeight(int(std::ceil(600 * kCardHeightMm / kCardWidthMm)) + 20);
        setCursor(Qt::SizeHorCursor);
    }
    int width = 320;
    std::function<void(int)> changed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The height follows the card's proportion, taken from its two sizes in millimetres.
        const double h = width * kCardHeightMm / kCardWidthMm;
        const QRectF r(10, 10, width, h);
        p.setPen(QPen(QColor(0x1f, 0x3a, 0x5f), 2));
        p.setBrush(QColor(0xdd, 0xe6, 0xf0));
        p.drawRoundedRect(r, 3.18 / kCardWidthMm * width, 3.18 / kCardWidthMm * width);
        p.setPen(Qt::darkGray);
        p.drawText(r, Qt::AlignCenter, QCoreApplication::translate("vl::ScreenCalibrationDialog", "Hold a bank card here"));
    }
    void mousePressEvent(QMouseEvent* e) override { drag(e); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) drag(e);
    }

private:
    void drag(QMouseEvent* e) {
        // The card's left edge is 10 pixels in, so the pressed x minus 10 is the width, clamped to
        // the spin box's 80 to 600 range.
        const int w = std::clamp(int(std::lround(e->position().x())) - 10, 80, 600);
        // The drag only reports the width; the dialog puts it in the spin box, whose change sets
        // this widget's width and repaints it.
        if (changed) changed(w);
    }
};

ScreenCalibrationDialog::ScreenCalibrationDialog(QScreen* screen, QWidget* parent)
    : QDialog(parent), _screen(screen ? screen : QGuiApplication::primaryScreen()) {
    setObjectName(QStringLiteral("screenCalibrationDialog"));
    setWindowTitle(tr("Calibrate screen"));
    auto* layout = new QVBoxLayout(this);
    // The identity shown here is the one a saved value is stored under.
    const ScreenIdentity id = screenIdentity(_screen);
    auto* intro = new QLabel(tr("Screen %1 (%2 x %3 pixels). Hold a bank card to the glass and resize the "
                                            "rectangle until it matches, or measure a line with a ruler.")
                                 .arg(id.name)
                                 .arg(id.pixels.width())
                                 .arg(id.pixels.height()),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    _mode = new QComboBox(this);
    _mode->setObjectName(QStringLiteral("calibrationMode"));
    // Index 0 is the card and 1 the ruler; measuredPixelsPerInch and setRulerMode rely on this
    // order.
    _mode->addItems({tr("Bank card"), tr("Ruler")});
    layout->addWidget(_mode);

    _modes = new QStackedWidget(this);
    auto* cardPage = new QWidget(_modes);
    auto* cardLayout = new QVBoxLayout(cardPage);
    _card = new CardRectangle(cardPage);
    cardLayout->addWidget(_card);
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(new QLabel(tr("Card width on screen (pixels)"), cardPage));
    _cardWidth = new QSpinBox(cardPage);
    _cardWidth->setObjectName(QStringLiteral("cardWidthPixels"));
    _cardWidth->setRange(80, 600);
    widthRow->addWidget(_cardWidth);
    cardLayout->addLayout(widthRow);
    _modes->addWidget(cardPage);

    auto* rulerPage = new QWidget(_modes);
    auto* rulerLayout = new QVBoxLayout(rulerPage);
    auto* lineLabel = new QLabel(rulerPage);
    lineLabel->setObjectName(QStringLiteral("calibrationRulerLine"));
    {
        // Logical pixels: the pixmap is drawn at one pixel per logical pixel.
        QPixmap pm(kRulerLinePixels + 20, 30);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(QPen(Qt::black, 2));
        // One horizontal line kRulerLinePixels long with end ticks, so the distance between the
        // ticks is that many pixels.
        p.drawLine(10, 15, 10 + kRulerLinePixels, 15);
        p.drawLine(10, 5, 10, 25);
        p.drawLine(10 + kRulerLinePixels, 5, 10 + kRulerLinePixels, 25);
        p.end();
        lineLabel->setPixmap(pm);
    }
    rulerLayout->addWidget(lineLabel);
    auto* rulerRow = new QHBoxLayout;
    rulerRow->addWidget(new QLabel(tr("The line measures"), rulerPage));
    _rulerLength = new QLineEdit(rulerPage);
    _rulerLength->setObjectName(QStringLiteral("rulerLength"));
    rulerRow->addWidget(_rulerLength);
    _rulerUnit = new QComboBox(rulerPage);
    _rulerUnit->setObjectName(QStringLiteral("rulerUnit"));
    _rulerUnit->addItem(unitName(LengthUnit::Inches), int(LengthUnit::Inches));
    _rulerUnit->addItem(unitName(LengthUnit::Centimetres), int(LengthUnit::Centimetres));
    // Each item carries its LengthUnit as data, which measuredPixelsPerInch reads back; index 1 is
    // centimetres.
    _rulerUnit->setCurrentIndex(preferredLengthUnit() == LengthUnit::Centimetres ? 1 : 0);
    rulerRow->addWidget(_rulerUnit);
    rulerLayout->addLayout(rulerRow);
    rulerLayout->addStretch(1);
    _modes->addWidget(rulerPage);
    layout->addWidget(_modes);

    _result = new QLabel(this);
    _result->setObjectName(QStringLiteral("calibrationResult"));
    layout->addWidget(_result);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(tr("Save"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    auto* reset = buttons->addButton(tr("Use the system's value"), QDialogButtonBox::ResetRole);
    reset->setObjectName(QStringLiteral("calibrationReset"));
    layout->addWidget(buttons);

    // Start from what is known of this screen.
    const double ppi = screenPixelsPerInch(_screen);
    // The card starts at the width the current value predicts: pixels per inch times the card's
    // width in inches.
    setCardWidthPixels(int(std::lround(ppi * kCardWidthMm / 25.4)));

    _card->changed = [this](int w) { setCardWidthPixels(w); };
    // Names for screen readers: the texts beside these controls are not their labels to Qt.
    _mode->setAccessibleName(tr("Calibrate with"));
    _cardWidth->setAccessibleName(tr("Card width on screen (pixels)"));
    _rulerLength->setAccessibleName(tr("The line measures"));
    _rulerUnit->setAccessibleName(tr("Unit"));
    // The spin box is the only holder of the card width; each change redraws the card and the
    // result text.
    connect(_cardWidth, &QSpinBox::valueChanged, this, [this](int w) {
        _card->width = w;
        _card->update();
        _update();
    });
    connect(_mode, &QComboBox::currentIndexChanged, this, [this](int i) {
        _modes->setCurrentIndex(i);
        _update();
    });
    connect(_rulerLength, &QLineEdit::textChanged, this, [this] { _update(); });
    connect(_rulerUnit, &QComboBox::currentIndexChanged, this, [this] { _update(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The dialog stays open when the measurement is not plausible; save has then already put a
        // warning in the result label.
        if (save()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(reset, &QPushButton::clicked, this, [this] {
        // Reset forgets the stored value for this screen, so screenPixelsPerInch goes back to the
        // system's value, and closes as accepted.
        forgetScreenPixelsPerInch(screenIdentity(_screen));
        accept();
    });
    _update();
}

void ScreenCalibrationDialog::setCardWidthPixels(int pixels) { _cardWidth->setValue(pixels); }
int ScreenCalibrationDialog::cardWidthPixels() const { return _cardWidth->value(); }

void ScreenCalibrationDialog::setRulerMode(bool ruler) { _mode->setCurrentIndex(ruler ? 1 : 0); }

void ScreenCalibrationDialog::setRulerMeasurement(const QString& text, LengthUnit unit) {
    _rulerUnit->setCurrentIndex(unit == LengthUnit::Centimetres ? 1 : 0);
    _rulerLength->setText(text);
}

std::optional<double> ScreenCalibrationDialog::measuredPixelsPerInch() const {
    double ppi = 0;
    if (_mode->currentIndex() == 0) {
        // Card mode: spin box pixels divided by the card's width in inches.
        ppi = _cardWidth->value() / (kCardWidthMm / 25.4);
    } else {
        const LengthUnit unit = LengthUnit(_rulerUnit->currentData().toInt());
        const std::optional<double> inches = parseLengthText(_rulerLength->text(), unit);
        // Unparsable, zero or negative lengths give no value; otherwise a line that measures 2
        // inches gives kRulerLinePixels / 2 pixels per inch.
        if (!inches || !(*inches > 0)) return std::nullopt;
        ppi = kRulerLinePixels / *inches;
    }
    // Both modes pass the same plausibility check, so an implausible card width also yields no
    // value.
    if (!isPlausibleScreenPixelsPerInch(ppi)) return std::nullopt;
    return ppi;
}

void ScreenCalibrationDialog::_update() {
    const std::optional<double> ppi = measuredPixelsPerInch();
    // This runs after every control change, so the label shows the value save would store.
    _result->setText(ppi ? tr("%1 pixels per inch").arg(displayFixed(*ppi, 1))
                         : tr("Enter the length the line measures"));
}

bool ScreenCalibrationDialog::save() {
    const std::optional<double> ppi = measuredPixelsPerInch();
    if (!ppi) {
        _result->setText(tr("That measurement cannot be right for a screen: measure again"));
        return false;
    }
    // Stored under the screen's name and device pixel size, the key screenPixelsPerInch looks up
    // first.
    storeScreenPixelsPerInch(screenIdentity(_screen), *ppi);
    return true;
}

} // namespace vl
