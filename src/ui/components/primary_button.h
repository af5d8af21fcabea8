#pragma once
#include "ui/components/base_button.h"

#include <optional>

namespace vl {

// Navy button; disabled it turns white unless another colour is given.
class PrimaryButton : public BaseButton {
    Q_OBJECT
public:
    PrimaryButton(const QString& text, std::function<void()> onPressed, bool isEnabled, bool isLoading,
                  QIcon icon = {}, std::optional<QColor> disabledBackgroundColor = std::nullopt,
                  QWidget* parent = nullptr);
};

} // namespace vl
