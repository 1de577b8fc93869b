#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace parlino {

// Runs `fn` on the main thread at the next turn of its event loop. Safe to call from any thread;
// nothing runs once the application object is gone.
void postToMainThread(std::function<void()> fn);

// Starts a task on the next turn of the main loop ("start a task" in the controller's flows): the
// coroutine is created only then, so the caller finishes its own turn first. The task runs
// detached; an exception escaping it is logged, not propagated.
void spawnOnMainThread(std::function<QCoro::Task<>()> makeTask);

} // namespace parlino
