#pragma once

#include "e2e/harness/ParlinoHome.h"
#include "e2e/harness/ParlinoProcess.h"
#include "e2e/harness/SpokenAudio.h"
#include "e2e/harness/TextTarget.h"
#include "integration/x11/XKeyHarness.h"

#include <QString>

#include <optional>
#include <vector>

namespace parlino::bench {

// One dictation's figures in seconds; unset when Parlino did not log a step.
struct DictationRun {
    double textInWindow = 0; // stop pressed -> text in the field
    // Parlino's minor page faults from the stop to the text in the window (a count that load on
    // the machine does not change).
    double stopFaults = 0;
    std::optional<double> tail, recognition, cleanUp, delivery;
    long samples = 0; // what the recognizer was given
    // What Parlino recorded, as its journal held it while it recognised (when asked for).
    std::vector<float> heard;
};

// The running application as a user dictates into it: the real `parlino` binary (the build's, or
// `program`) on private folders with a Parakeet v3 model, a focused text field of this process as
// the window the text goes to, speech played into the test sound server's virtual microphone and
// the shortcut (Alt+Space) pressed through XTest. Runs under the test services (DISPLAY and
// PULSE_SERVER set); Parlino inherits this process's CPUs. The constructor returns once Parlino is
// ready and its start-up warm-up is done (a user's first dictation comes on a machine that is not
// busy: one stopped during the warm-up cancels it and waits for nothing else, which on a loaded
// machine would measure the load), and throws std::runtime_error when it does not get there.
class DictationSession {
public:
    explicit DictationSession(const QString& model, const QString& program = {});

    // One dictation of `speech`: the start shortcut as it begins to play, the stop shortcut once
    // it has been played; returns when the text is in the field and Parlino is ready again, or
    // nothing (after printing why and Parlino's last output) when a step did not happen. With
    // `keepHeard` the run holds the samples Parlino recognised.
    std::optional<DictationRun> dictate(testing::SpokenAudio& speech, bool keepHeard);

    // After a failed dictation: waits until Parlino is ready again; false when it is not within
    // `limitSeconds`.
    bool waitUntilReady(int limitSeconds);

    qint64 pid() const { return m_parlino.pid(); }

private:
    std::vector<float> journaledSamples() const;
    std::nullopt_t fail(const char* what);

    testing::ParlinoHome m_home;
    testing::ParlinoProcess m_parlino;
    testing::TextTarget m_target;
    testing::KeyInjector m_keys;
};

} // namespace parlino::bench
