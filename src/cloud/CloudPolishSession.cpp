/*
 * Runs one clean-up request at a time and resumes its caller exactly once. polish() records the
 * request as active and spawns two main-thread tasks. runOperation awaits the operation, reports
 * through onSettled and hands the result over in State::finish. runDeadline releases the caller
 * with the raw text when the timeout elapses first. Whichever of finish, timeOut, resolveCurrent
 * or a newer polish clears activeRequest first decides what the caller gets; the others then find
 * no matching active request. resolvedDeliveries carries that decision to the later onSettled
 * call.
 */
#include "cloud/CloudPolishSession.h"

#include "common/Cancellation.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "common/ThreadContext.h"

#include <QCoreApplication>
#include <QUuid>

#include <coroutine>
#include <map>
#include <optional>
#include <set>

namespace parlino {
namespace {

// A one-shot hand-over of the caller's text. resume() posts the caller's continuation to the main
// loop, as a continuation resumed from elsewhere would run: the code that resumes it finishes its
// own turn first.
struct Continuation {
    std::optional<QString> value;
    std::coroutine_handle<> handle;

    void resume(const QString& text) {
        // The early return makes the hand-over one-shot: a second resume is ignored and the first
        // text wins.
        if (value)
            return;
        value = text;
        // An empty handle means the awaiter has not suspended yet; await_ready will then find the
        // value and not suspend at all.
        if (handle)
            postToMainThread([handle = handle] { handle.resume(); });
    }
};

class ContinuationAwaiter {
public:
    explicit ContinuationAwaiter(std::shared_ptr<Continuation> continuation)
        : m_continuation(std::move(continuation)) {}
    bool await_ready() const noexcept { return m_continuation->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { m_continuation->handle = handle; }
    QString await_resume() const { return *m_continuation->value; }

private:
    std::shared_ptr<Continuation> m_continuation;
};

// The caller's side of the hand-over. A coroutine of its own, so that polish() does its
// bookkeeping as a plain function (this also keeps lambdas out of coroutine bodies, which some
// clang versions cannot compile with the sanitizers and debug information).
QCoro::Task<QString> waitForText(std::shared_ptr<Continuation> continuation) {
    co_return co_await ContinuationAwaiter(std::move(continuation));
}

} // namespace

struct CloudPolishSession::State {
    struct ActiveRequest {
        QUuid id;
        QString rawText;
        std::shared_ptr<Continuation> continuation;
    };

    Clock* clock = nullptr;
    std::optional<ActiveRequest> activeRequest;
    std::set<QUuid> backgroundTasks;
    std::map<QUuid, CancellationSource> deadlineTasks;
    // Filled only when a caller is released early (skipped, timed out, superseded); runOperation
    // reads and erases the entry, and an absent entry leaves the completion as delivered.
    std::map<QUuid, Delivery> resolvedDeliveries;

    void cancelDeadline(const QUuid& id) {
        const auto deadline = deadlineTasks.find(id);
        if (deadline == deadlineTasks.end())
            return;
        deadline->second.cancel();
        deadlineTasks.erase(deadline);
    }

    bool resolveCurrent(Delivery delivery) {
        if (!activeRequest)
            return false;
        // The request is moved out and the slot cleared before resuming, so timeOut, finish and a
        // repeated call find nothing active for this id.
        const ActiveRequest request = std::move(*activeRequest);
        activeRequest.reset();
        cancelDeadline(request.id);
        resolvedDeliveries[request.id] = delivery;
        request.continuation->resume(request.rawText);
        return true;
    }

    void timeOut(const QUuid& id) {
        // The id check keeps a deadline of an earlier, already released request from releasing a
        // newer one.
        if (activeRequest && activeRequest->id == id)
            resolveCurrent(Delivery::timedOut);
    }

    void finish(const QUuid& id, const Completion& completion) {
        backgroundTasks.erase(id);
        cancelDeadline(id);
        // The bookkeeping is cleared for every id, but only a request still active gets the
        // result; a released caller already has its raw text.
        if (!activeRequest || activeRequest->id != id)
            return;
        const ActiveRequest request = std::move(*activeRequest);
        activeRequest.reset();
        const CloudCleanupResult* result = completion.value();
        // A failed operation (no value in the variant) hands back the raw text.
        request.continuation->resume(result ? result->text : request.rawText);
    }
};

namespace {

// The request's operation: runs until it settles, reports, then finishes the request. Holds
// the state strongly.
QCoro::Task<> runOperation(std::shared_ptr<CloudPolishSession::State> state, QUuid id,
                           CloudPolishSession::Operation operation,
                           CloudPolishSession::SettledHandler onSettled) {
    CloudPolishSession::Completion completion;
    try {
        completion.result = co_await operation();
    } catch (...) {
        completion.result = std::current_exception();
    }
    // The state and onSettled are touched only after this resume on the application object's
    // context.
    co_await resumeOn(QCoreApplication::instance());
    const auto resolved = state->resolvedDeliveries.find(id);
    if (resolved != state->resolvedDeliveries.end()) {
        completion.delivery = resolved->second;
        state->resolvedDeliveries.erase(resolved);
    }
    try {
        // A handler throwing a std::exception is logged instead of ending the task, so finish
        // still clears the bookkeeping.
        onSettled(completion);
    } catch (const std::exception& error) {
        qCWarning(lcAiPolish) << "A polish completion handler failed:" << error.what();
    }
    state->finish(id, completion);
}

// The request's deadline. Holds the state weakly: a deadline outliving the session does
// nothing.
QCoro::Task<> runDeadline(std::weak_ptr<CloudPolishSession::State> weakState, Clock* clock,
                          QUuid id, std::chrono::milliseconds timeout, CancellationToken stop) {
    const bool elapsed = co_await clock->sleep(timeout, stop);
    // A sleep that ends early or is cancelled means cancelDeadline ran because the request settled
    // or was resolved, so nothing is done.
    if (!elapsed || stop.isCancelled())
        co_return;
    if (const auto state = weakState.lock())
        state->timeOut(id);
}

} // namespace

CloudPolishSession::CloudPolishSession(Clock& clock)
    : m_state(std::make_shared<State>()) {
    m_state->clock = &clock;
}

CloudPolishSession::~CloudPolishSession() = default;

QCoro::Task<QString> CloudPolishSession::polish(QString rawText, std::chrono::milliseconds timeout,
                                                Operation operation, SettledHandler onSettled) {
    // Releases a caller still waiting with its raw text before the new request takes the single
    // active slot.
    m_state->resolveCurrent(Delivery::superseded);
    const QUuid id = QUuid::createUuid();
    auto continuation = std::make_shared<Continuation>();
    m_state->activeRequest = State::ActiveRequest{id, rawText, continuation};

    m_state->backgroundTasks.insert(id);
    spawnOnMainThread(
        [state = m_state, id, operation = std::move(operation), onSettled = std::move(onSettled)] {
            return runOperation(state, id, operation, onSettled);
        });
    // operator[] creates the deadline's cancellation source; cancelDeadline later cancels and
    // erases it.
    const CancellationToken stop = m_state->deadlineTasks[id].token();
    // The deadline gets only a weak pointer, so the operation task alone keeps the state alive.
    spawnOnMainThread([weakState = std::weak_ptr<State>(m_state), clock = m_state->clock, id,
                       timeout, stop] { return runDeadline(weakState, clock, id, timeout, stop); });

    return waitForText(std::move(continuation));
}

bool CloudPolishSession::resolveCurrent(Delivery delivery) {
    return m_state->resolveCurrent(delivery);
}

bool CloudPolishSession::hasActiveRequest() const {
    return m_state->activeRequest.has_value();
}

int CloudPolishSession::runningOperationCount() const {
    return int(m_state->backgroundTasks.size());
}

int CloudPolishSession::armedDeadlineCount() const {
    return int(m_state->deadlineTasks.size());
}

} // namespace parlino
