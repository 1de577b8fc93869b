#pragma once

#include <chrono>

namespace parlino::pulse {

// How the sound server answered a connection attempt.
enum class SoundServerAnswer {
    accepted, // the connection came up
    // The connection was turned away: the server denied access (no right to connect, a wrong
    // authentication cookie) or nothing accepted it at the server's address (libpulse reports a
    // missing socket like a refused one).
    refused,
    // No verdict: the server did not finish the handshake within the bound, or the attempt
    // failed for another reason (a protocol or version mismatch, an unusable server address).
    noAnswer,
};

inline constexpr std::chrono::milliseconds kSoundServerProbeTimeoutMs{2000};

// Blocking (at most `timeoutMs`); any thread. Opens a connection of its own to the server the
// environment names (PULSE_SERVER and the client configuration, as the shared engine does; never
// spawning one), reports the answer and closes it again. Independent of the shared engine, whose
// connection hides why a connection failed.
SoundServerAnswer
probeSoundServer(std::chrono::milliseconds timeoutMs = kSoundServerProbeTimeoutMs);

} // namespace parlino::pulse
