#pragma once
#include <QLineEdit>
#include <QPixmap>

namespace vl {

// Text field with an outline, a label that rests inside the empty field and
// floats onto the outline once the field has focus or text, an optional
// leading icon and an optional trailing widget (the password's eye button).
class OutlinedField : public QLineEdit {
    Q_OBJECT
public:
    OutlinedField(const QString& label, const QPixmap& leadingIcon, QWidget* parent = nullptr);

    QString label() const { return _label; }
    // A lower field with smaller text, for narrow places (two side by side in a panel).
    void setCompact(bool compact);
    bool isCompact() const { return _compact; }
    // Placed inside the outline at the right; ownership taken.
    void setTrailingWidget(QWidget* widget);
    QWidget* trailingWidget() const { return _trailing; }
    // True while the label sits on the outline.
    bool labelFloats() const { return hasFocus() || !text().isEmpty(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyStyle();

    QString _label;
    QPixmap _icon;
    QWidget* _trailing = nullptr;
    bool _compact = false;
};

} // namespace vl
