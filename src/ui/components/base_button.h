#pragma once
#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <functional>

namespace vl {

class Spinner;

// Raised button shared by PrimaryButton and SecondaryButton. The press action
// runs only while isEnabled is true and isLoading is false; otherwise the
// button is drawn disabled. While loading it shows only a spinner.
class BaseButton : public QPushButton {
    Q_OBJECT
public:
    struct Colors {
        QColor background;
        QColor foreground = Qt::white;
        QColor disabledBackground = Qt::white;
        QColor disabledForeground = QColor::fromRgba(0xFF9E9E9E);
    };

    BaseButton(const QString& text, std::function<void()> onPressed, bool isEnabled, bool isLoading, QIcon icon,
               Colors colors, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    QString label() const { return _label; }
    void setEnabledState(bool isEnabled);
    bool isEnabledState() const { return _isEnabled; }
    void setLoading(bool isLoading);
    bool isLoading() const { return _isLoading; }
    void setButtonIcon(const QIcon& icon);
    void setOnPressed(std::function<void()> onPressed) { _onPressed = std::move(onPressed); }

    // True when a press runs the action.
    bool isPressable() const { return _isEnabled && !_isLoading && bool(_onPressed); }
    // The text drawn: the label in upper case.
    QString displayedText() const { return _label.toUpper(); }
    QColor currentBackground() const;
    QColor currentForeground() const;
    // Spinner colour while loading: white when enabled, grey when not.
    QColor spinnerColor() const;
    Spinner* spinner() const { return _spinner; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();

    QString _label;
    std::function<void()> _onPressed;
    bool _isEnabled;
    bool _isLoading;
    QIcon _icon;
    Colors _colors;
    Spinner* _spinner;
};

} // namespace vl
