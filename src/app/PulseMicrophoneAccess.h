#pragma once

#include "control/SystemServices.h"

#include <chrono>

namespace parlino {

// The microphone "permission" on a Linux desktop, which has none of its own: the sound server's
// answer to a connection attempt stands in for it.
//
//   server accepts the connection           -> authorized
//   server refuses it (access denied, wrong
//   cookie, nothing listening at its socket) -> denied
//   no answer within the bound              -> authorized
//
// A server that does not answer is no refusal: access is not the problem, so the start checks go
// on and report the missing input device instead of a denied permission. notDetermined and
// restricted are never reported.
class PulseMicrophoneAccess final : public MicrophoneAccess {
public:
    explicit PulseMicrophoneAccess(std::chrono::milliseconds probeTimeoutMs);
    PulseMicrophoneAccess();

    // Blocking: one connection attempt, at most the probe's bound. Any thread.
    MicrophoneAuthorization authorization() const override;
    // Asks the server the same way on a worker thread (the caller's thread stays free; the answer
    // arrives within the probe's bound) and returns whether access counts as authorized. Desktop
    // Linux has no prompt to show.
    QCoro::Task<bool> requestAccess() override;

private:
    std::chrono::milliseconds m_probeTimeoutMs;
};

} // namespace parlino
