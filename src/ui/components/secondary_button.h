#pragma once
#include "ui/components/base_button.h"

namespace vl {

// Green button; white with grey content while it cannot be pressed.
class SecondaryButton : public BaseButton {
    Q_OBJECT
public:
    SecondaryButton(const QString& text, std::function<void()> onPressed, bool isEnabled, bool isLoading,
                    QIcon icon = {}, QWidget* parent = nullptr);
};

} // namespace vl
