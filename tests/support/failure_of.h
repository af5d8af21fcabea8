#pragma once
// The text of what a call throws, as the application shows it
// ("Exception: ..."); empty when it throws nothing.
//
//   QCOMPARE(failureOf([&] { layoutTiles(w, h, options); }), "Exception: The overlap ...");

#include "core/common/app_exception.h"

#include <QString>

#include <exception>
#include <functional>

namespace vl::test {

inline QString failureOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return failureText(e);
    }
    return {};
}

} // namespace vl::test
