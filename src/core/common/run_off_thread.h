#pragma once
// Runs blocking work (PDF composition, printer calls) on Qt's thread pool and
// resumes the awaiting coroutine on its own thread. Exceptions thrown by the work
// reach the awaiter unchanged.
//
//   QString path = co_await vl::runOffThread([=] { return createCroppedPdf(...); });

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

namespace vl {

template <typename Fn> auto runOffThread(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    using T = std::invoke_result_t<Fn>;
    if constexpr (std::is_void_v<T>) {
        auto work = [fn = std::move(fn)]() -> std::exception_ptr {
            try {
                fn();
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        };
        QFuture<std::exception_ptr> future = QtConcurrent::run(std::move(work));
        std::exception_ptr error = co_await future;
        if (error) std::rethrow_exception(error);
    } else {
        struct Outcome {
            std::optional<T> value;
            std::exception_ptr error;
        };
        auto work = [fn = std::move(fn)]() -> Outcome {
            try {
                return {fn(), nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        };
        QFuture<Outcome> future = QtConcurrent::run(std::move(work));
        Outcome outcome = co_await future;
        if (outcome.error) std::rethrow_exception(outcome.error);
        co_return std::move(*outcome.value);
    }
}

} // namespace vl
