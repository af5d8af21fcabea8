#pragma once
#include "core/common/app_exception.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace vl::test {

// The end of a coroutine run from a test: its value, or the text of its
// failure ("Exception: ..."), or neither when it did not finish in time.
template <typename T>
struct Outcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::optional<QString> failure;
    bool finished() const { return value.has_value() || failure.has_value(); }
};

namespace detail {
template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value = std::monostate{};
        } else {
            out->value = co_await task;
        }
    } catch (const std::exception& e) {
        out->failure = failureText(e);
    } catch (...) {
        out->failure = QStringLiteral("unknown failure");
    }
}
} // namespace detail

// Starts watching a task that is already running (tasks start eagerly) and
// returns a handle whose outcome fills in when it ends. QCoro::waitFor would
// hang for ever on a task that throws; this does not.
template <typename T>
std::shared_ptr<Outcome<T>> watch(QCoro::Task<T> task) {
    auto out = std::make_shared<Outcome<T>>();
    detail::collect<T>(std::move(task), out);
    return out;
}

// Runs the event loop until the outcome is known or the time is up.
template <typename T>
bool waitFor(const std::shared_ptr<Outcome<T>>& out, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick; // wakes the wait below so the deadline is seen
    tick.start(50);
    while (!out->finished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return out->finished();
}

template <typename T>
Outcome<T> run(QCoro::Task<T> task, int timeoutMs = 30000) {
    auto out = watch<T>(std::move(task));
    waitFor(out, timeoutMs);
    return *out;
}

} // namespace vl::test
