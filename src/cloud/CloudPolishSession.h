#pragma once

#include "cloud/CloudCleanupResult.h"
#include "common/Clock.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <variant>

namespace parlino {

// Races one clean-up operation at a time against a deadline and lets the user skip it. The caller
// of polish() is resumed exactly once: with the polished text when the operation succeeds while
// its request is still active, otherwise with its raw text (failure, deadline, skip, or a newer
// polish). Whatever happened to the caller, onSettled is called exactly once per polish() call,
// when the operation has settled, and tells how the request ended for the caller.
//
// Main thread only. Operations keep running after their caller was released; they keep the
// session's state alive until they settle, so the session object itself may go first.
class CloudPolishSession {
public:
    enum class Delivery {
        delivered,  // the operation settled while its request was active
        skipped,    // the user skipped: the caller got its raw text
        timedOut,   // the deadline passed: the caller got its raw text
        superseded, // a newer polish began: the caller got its raw text
    };

    struct Completion {
        // The operation's result, or the exception it failed with.
        std::variant<CloudCleanupResult, std::exception_ptr> result;
        Delivery delivery = Delivery::delivered;

        bool succeeded() const { return result.index() == 0; }
        const CloudCleanupResult* value() const { return std::get_if<0>(&result); }
        std::exception_ptr error() const {
            const auto* error = std::get_if<1>(&result);
            return error ? *error : nullptr;
        }
    };

    using Operation = std::function<QCoro::Task<CloudCleanupResult>()>;
    using SettledHandler = std::function<void(const Completion&)>;

    // `clock` times the deadlines and must outlive every running request.
    explicit CloudPolishSession(Clock& clock = systemClock());
    ~CloudPolishSession();
    CloudPolishSession(const CloudPolishSession&) = delete;
    CloudPolishSession& operator=(const CloudPolishSession&) = delete;

    // Releases an earlier caller still waiting (superseded), then starts `operation` and a
    // deadline of `timeout` on the next turn of the main loop, and returns the text to use.
    // Never throws. `onSettled` runs on the main thread after the operation settles and, on the
    // delivered path, before this call returns.
    QCoro::Task<QString> polish(QString rawText, std::chrono::milliseconds timeout,
                                Operation operation, SettledHandler onSettled);

    // Hands the active request's raw text to its caller now and records `delivery` for its later
    // onSettled. False (and nothing changes) when no request is active.
    bool resolveCurrent(Delivery delivery);

    // Whether a caller is still waiting. A caller that has just been resumed from polish() and
    // finds a request active knows that a newer polish owns whatever state the two share (the
    // controller's running and processing flags), and leaves it alone.
    bool hasActiveRequest() const;

    // Operations still running, and deadlines still armed (for tests of the bookkeeping).
    int runningOperationCount() const;
    int armedDeadlineCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace parlino
