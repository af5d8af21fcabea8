#pragma once
// A label that acts as a link ("Reset Password", "Help & FAQs") made usable
// from the keyboard and by screen readers: Tab reaches it, Enter or Space
// calls `follow` (a click stays with the label's owner), a dotted frame shows
// the focus. Screen readers name it by its text; Qt's own interface for labels
// comes first, so it keeps the role of a text.

#include <functional>

class QLabel;

namespace vl {

void makeKeyboardLink(QLabel* label, std::function<void()> follow);

} // namespace vl
