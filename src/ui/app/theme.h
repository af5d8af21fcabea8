#pragma once
class QApplication;
class QString;

namespace vl {
// Applies the application theme: Montserrat text roles, input fields, dialogs,
// scrollbars, transparent screen backgrounds.
void applyAppTheme(QApplication& app);
QString appStyleSheet();
} // namespace vl
