#include "core/common/preferences.h"

namespace vl {
namespace {
Preferences*& current() {
    static Preferences* p = nullptr;
    return p;
}
} // namespace

Preferences* Preferences::instance() {
    if (!current()) {
        // Nothing installed (a unit test that did not care): keep values in memory.
        static MemoryPreferences fallback;
        current() = &fallback;
    }
    return current();
}

void Preferences::setInstance(Preferences* preferences) { current() = preferences; }

} // namespace vl
