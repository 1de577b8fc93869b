/*
 * Asks the sound server whether it accepts a connection by opening a private libpulse context on a
 * private standard main loop. It iterates that loop on the caller's thread until the context is
 * ready, fails, or a deadline timer fires. Both objects are owned by unique_ptrs, so every return
 * disconnects and frees them; the context is declared after the loop, so it is released first.
 */
#include "platform/pulse/SoundServerProbe.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/timeval.h>

#include <memory>

namespace parlino::pulse {
namespace {

struct MainloopDeleter {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextDeleter {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

// Only access, authentication-key and connection-refused errors count as a refusal; every other
// code gives noAnswer.
SoundServerAnswer answerForError(int error) {
    switch (error) {
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY:
    case PA_ERR_CONNECTIONREFUSED:
        return SoundServerAnswer::refused;
    default:
        return SoundServerAnswer::noAnswer;
    }
}

} // namespace

SoundServerAnswer probeSoundServer(std::chrono::milliseconds timeoutMs) {
    // A main loop of the probe's own, iterated on the calling thread: the attempt never touches
    // the shared engine's thread or lock.
    std::unique_ptr<pa_mainloop, MainloopDeleter> loop(pa_mainloop_new());
    if (!loop)
        return SoundServerAnswer::noAnswer;
    pa_mainloop_api* api = pa_mainloop_get_api(loop.get());
    std::unique_ptr<pa_context, ContextDeleter> context(pa_context_new(api, "Parlino"));
    if (!context)
        return SoundServerAnswer::noAnswer;
    // A connect call that fails at once already carries its error, so no loop iteration is needed.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return answerForError(pa_context_errno(context.get()));

    bool timedOut = false;
    timeval deadline{};
    // The deadline is the current time plus the timeout in microseconds, so 2000 ms becomes
    // 2,000,000 µs.
    pa_timeval_add(pa_gettimeofday(&deadline), static_cast<pa_usec_t>(timeoutMs.count()) * 1000);
    pa_time_event* timer = api->time_new(
        api, &deadline,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* flag) {
            *static_cast<bool*>(flag) = true;
        },
        &timedOut);

    // Stays noAnswer when the loop ends through the deadline or an iteration error.
    SoundServerAnswer answer = SoundServerAnswer::noAnswer;
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (state == PA_CONTEXT_READY) {
            answer = SoundServerAnswer::accepted;
            break;
        }
        // A failed or terminated context ends the attempt, and its errno picks refused or
        // noAnswer.
        if (!PA_CONTEXT_IS_GOOD(state)) {
            answer = answerForError(pa_context_errno(context.get()));
            break;
        }
        // Blocks until an event (a state change or the deadline) has been dispatched.
        if (timedOut || pa_mainloop_iterate(loop.get(), 1, nullptr) < 0)
            break;
    }
    // The timer belongs to the loop's API and is freed before the loop itself goes at return.
    if (timer)
        api->time_free(timer);
    return answer;
}

} // namespace parlino::pulse
