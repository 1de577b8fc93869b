#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <coroutine>

namespace parlino {

// A QObject living in the calling thread, created on first use and destroyed when the thread
// ends. Posting a functor to it runs the functor on that thread's event loop, so any thread that
// runs a Qt event loop (the main thread, a SerialExecutor) can be resumed through it.
QObject* currentThreadContext();

// Awaitable: continues the coroutine on `context`'s thread. When already on that thread it
// continues at once; otherwise the resumption is posted to that thread's event loop. `context`
// must outlive the suspension.
class ResumeOn {
public:
    explicit ResumeOn(QObject* context)
        : m_context(context) {}
    bool await_ready() const noexcept { return m_context->thread() == QThread::currentThread(); }
    void await_suspend(std::coroutine_handle<> handle) const {
        QMetaObject::invokeMethod(
            m_context, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    QObject* m_context;
};

inline ResumeOn resumeOn(QObject* context) {
    return ResumeOn(context);
}

// Awaitable: continues the coroutine on the next turn of the calling thread's event loop, after
// the events already queued there.
class NextLoopTurn {
public:
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        QMetaObject::invokeMethod(
            currentThreadContext(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

inline NextLoopTurn nextLoopTurn() {
    return {};
}

} // namespace parlino
