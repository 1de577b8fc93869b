#pragma once

#include "common/ThreadContext.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QThread>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace parlino {

// A thread of its own with a Qt event loop, on which coroutines run one turn at a time. A
// coroutine that awaits something gives the thread up until it resumes, so other operations
// queued meanwhile may run in that gap (the "actor" model: state touched only on this thread
// needs no lock, but must be re-checked after every co_await).
class SerialExecutor {
public:
    explicit SerialExecutor(const QString& name);
    // Stops the event loop and joins the thread. Coroutines still suspended on it are abandoned.
    ~SerialExecutor();

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // The executor's context object: functors posted to it run on the executor's thread.
    QObject* context() const { return m_context; }
    bool isCurrent() const { return QThread::currentThread() == m_thread.get(); }

    // Awaitable that continues the awaiting coroutine on the executor.
    ResumeOn enter() const { return resumeOn(m_context); }

    // Runs `body` (a callable returning QCoro::Task<T>) on the executor and continues the caller
    // on the thread it called from, with the result or the exception `body` ended with. The
    // callable is kept alive until its task has finished.
    template <typename Body>
    auto run(Body body) -> std::invoke_result_t<Body> {
        using Result = typename decltype(body())::value_type;
        QObject* caller = currentThreadContext();
        co_await enter();
        std::exception_ptr error;
        if constexpr (std::is_void_v<Result>) {
            try {
                co_await body();
            } catch (...) {
                error = std::current_exception();
            }
            co_await resumeOn(caller);
            if (error)
                std::rethrow_exception(error);
        } else {
            std::optional<Result> value;
            try {
                value.emplace(co_await body());
            } catch (...) {
                error = std::current_exception();
            }
            co_await resumeOn(caller);
            if (error)
                std::rethrow_exception(error);
            co_return std::move(*value);
        }
    }

    // Blocks the calling thread until every functor posted to the executor before this call has
    // run. For tests and shutdown; never call it on the executor itself.
    void flush() const;

private:
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr;
};

} // namespace parlino
