#pragma once
#include <QWidget>

namespace vl {

// First screen: a spinner on the shared background while the application
// decides where to start.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
};

} // namespace vl
