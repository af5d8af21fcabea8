/*
 * Configures BaseButton with the primary colour as its background and leaves all other behaviour
 * to BaseButton.
 */
#include "ui/components/primary_button.h"
#include "ui/components/app_styles.h"

namespace vl {

static BaseButton::Colors primaryColors(std::optional<QColor> disabledBackground) {
    BaseButton::Colors c;
    c.background = AppStyles::primaryColor();
    // When the caller passes no colour, the disabled background falls back to white.
    c.disabledBackground = disabledBackground.value_or(QColor(Qt::white));
    return c;
}

PrimaryButton::PrimaryButton(const QString& text, std::function<void()> onPressed, bool isEnabled, bool isLoading,
                             QIcon icon, std::optional<QColor> disabledBackgroundColor, QWidget* parent)
    : BaseButton(text, std::move(onPressed), isEnabled, isLoading, std::move(icon),
                 primaryColors(disabledBackgroundColor), parent) {}

} // namespace vl
