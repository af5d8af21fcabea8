#include "ui/splash/splash_screen.h"
#include "ui/components/app_styles.h"
#include "ui/components/spinner.h"

#include <QVBoxLayout>

namespace vl {

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splashScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* spinner = new Spinner(this, 40, AppStyles::secondaryColor(), 4);
    spinner->setObjectName(QStringLiteral("splashSpinner"));
    layout->addStretch();
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    layout->addStretch();
}

} // namespace vl
