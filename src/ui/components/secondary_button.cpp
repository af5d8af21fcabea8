/*
 * Gives BaseButton the secondary colour as its background and leaves every other colour at the
 * defaults of BaseButton::Colors.
 */
#include "ui/components/secondary_button.h"
#include "ui/components/app_styles.h"

namespace vl {

static BaseButton::Colors secondaryColors() {
    BaseButton::Colors c;
    c.background = AppStyles::secondaryColor();
    return c;
}

SecondaryButton::SecondaryButton(const QString& text, std::function<void()> onPressed, bool isEnabled,
                                 bool isLoading, QIcon icon, QWidget* parent)
    : BaseButton(text, std::move(onPressed), isEnabled, isLoading, std::move(icon), secondaryColors(), parent) {}

} // namespace vl
