/*
 * Queues functors on the application object's event queue and starts detached coroutines from
 * there. Each coroutine is wrapped in a task that logs any exception escaping it instead of
 * propagating it.
 */
#include "common/MainThread.h"

#include "common/Logging.h"

#include <QCoreApplication>

namespace parlino {
namespace {

QCoro::Task<> runLoggingErrors(std::function<QCoro::Task<>()> makeTask) {
    try {
        // makeTask is called inside the try, so an exception thrown while creating the task is
        // logged as well.
        co_await makeTask();
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "A background task ended with an error:" << error.what();
    } catch (...) {
        qCWarning(lcApp) << "A background task ended with an unknown error";
    }
}

} // namespace

void postToMainThread(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void spawnOnMainThread(std::function<QCoro::Task<>()> makeTask) {
    postToMainThread([makeTask = std::move(makeTask)]() mutable {
        // Dropping the task handle detaches the coroutine; it frees itself when done.
        runLoggingErrors(std::move(makeTask));
    });
}

} // namespace parlino
