/*
 * Maps one probe of the sound server to a microphone authorization. authorization() probes on the
 * caller's thread, requestAccess() on a worker through runBlocking(), and both go through
 * authorizationFor().
 */
#include "app/PulseMicrophoneAccess.h"

#include "common/BlockingCall.h"
#include "common/Logging.h"
#include "platform/pulse/SoundServerProbe.h"

namespace parlino {
namespace {

MicrophoneAuthorization authorizationFor(pulse::SoundServerAnswer answer) {
    // Only a refusal denies; every other answer, including none within the bound, counts as
    // authorized.
    if (answer == pulse::SoundServerAnswer::refused) {
        qCWarning(lcAudio, "The sound server refused the connection: microphone access is denied");
        return MicrophoneAuthorization::denied;
    }
    return MicrophoneAuthorization::authorized;
}

} // namespace

PulseMicrophoneAccess::PulseMicrophoneAccess(std::chrono::milliseconds probeTimeoutMs)
    : m_probeTimeoutMs(probeTimeoutMs) {}

PulseMicrophoneAccess::PulseMicrophoneAccess()
    : PulseMicrophoneAccess(pulse::kSoundServerProbeTimeoutMs) {}

MicrophoneAuthorization PulseMicrophoneAccess::authorization() const {
    return authorizationFor(pulse::probeSoundServer(m_probeTimeoutMs));
}

QCoro::Task<bool> PulseMicrophoneAccess::requestAccess() {
    // Copied into the closure by value, so the worker captures a plain duration rather than this
    // object.
    const auto timeoutMs = m_probeTimeoutMs;
    const auto answer =
        co_await runBlocking([timeoutMs] { return pulse::probeSoundServer(timeoutMs); });
    co_return authorizationFor(answer) == MicrophoneAuthorization::authorized;
}

} // namespace parlino
