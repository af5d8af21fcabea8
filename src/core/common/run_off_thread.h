#pragma once
// Runs blocking work (PDF composition, printer calls) on Qt's thread pool and
// resumes the awaiting coroutine on its own thread. Exceptions thrown by the work
// reach the awaiter unchanged. A pool of its own keeps short work from waiting
// behind long work queued on the shared pool.
//
//   QString path = co_await vl::runOffThread([=] { return createCroppedPdf(...); });
//   TileLayout laid = co_await vl::runOffThread(&layoutPool, [=] { return layoutTiles(...); });

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

namespace vl {

template <typename Fn> auto runOffThread(QThreadPool* pool, Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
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
        QFuture<std::exception_ptr> future = QtConcurrent::run(pool, std::move(work));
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
        QFuture<Outcome> future = QtConcurrent::run(pool, std::move(work));
        Outcome outcome = co_await future;
        if (outcome.error) std::rethrow_exception(outcome.error);
        co_return std::move(*outcome.value);
    }
}

template <typename Fn> auto runOffThread(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    return runOffThread(QThreadPool::globalInstance(), std::move(fn));
}

// A pool of `Threads` threads for the life of the process, one for each
// `Tag`: work that must not wait behind the shared pool.
template <typename Tag, int Threads = 1> QThreadPool* singleThreadPool() {
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(Threads);
        return true;
    }();
    Q_UNUSED(once);
    return &pool;
}

} // namespace vl
