#pragma once

namespace vl {

// Tells screen readers what the library's grid and cards are: the grid a list
// whose focused child is the current card, each card a list item named by its
// title and state, with a press action. Installed once; safe to call again.
void installLibraryAccessibility();

} // namespace vl
