#pragma once
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace vl {

// The transparent bar at the top of a screen: optional back button, a leading
// widget (logo), the title (Montserrat 700, 20 px, navy) and trailing actions.
class HeaderBar : public QWidget {
    Q_OBJECT
public:
    explicit HeaderBar(const QString& title, QWidget* parent = nullptr);
    QToolButton* addBackButton();
    void setLeading(QWidget* widget);
    void addAction(QWidget* widget);
    QLabel* titleLabel() const { return _title; }

Q_SIGNALS:
    void backRequested();

private:
    QHBoxLayout* _layout;
    QLabel* _title;
    int _leadingIndex = 0;
};

} // namespace vl
