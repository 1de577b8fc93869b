#pragma once

#include "fakes/FakeClock.h"
#include "speech/TranscriptionEngine.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace parlino::bench {

class ReplayRecorder;

// The production TranscriptionEngine and transducer models (WhisperCppParakeetModels on a model
// store) with a recorder that replays a given recording through the production capture
// processing (CaptureProcessor: the energy gate when asked for, the recording's storage) and a
// manual clock. Each recording goes through the engine's batch start and stop exactly as the
// controller drives them; only the stop is timed. The manual clock skips the stop's 0.35 s
// capture tail (time spent recording, not transcribing) and the start's health-check polls. Use
// it on the main thread of a QCoreApplication.
class EngineBatchDriver {
public:
    // The two settings that change what the batch path holds and does.
    struct Settings {
        bool skipSilence;
        bool foregroundVoiceIsolation;
    };
    // Every sample recognised once, as the bare calls recognise them.
    static constexpr Settings kUngated{false, false};
    // The application's defaults: both on.
    static constexpr Settings kApplicationDefaults{true, true};

    // `modelPath` becomes the store's v3 model, as a file placed there by hand would. Throws
    // std::runtime_error when the store cannot be set up.
    explicit EngineBatchDriver(const QString& modelPath, Settings settings = kUngated);
    ~EngineBatchDriver();

    // Makes the v3 model ready through the engine (load, initialisation) and waits for its
    // warm-up.
    void loadModel();

    struct Outcome {
        QString text;
        double stopSeconds = 0;
        long minorFaults = 0; // page faults of the process during the stop
    };
    // Fills the span it is given with the next samples of a recording and returns how many it
    // wrote; fewer than asked for at its end.
    using SampleSource = std::function<std::size_t(std::span<float>)>;
    // Records what `source` delivers, in 20 ms buffers (the journal drained every 2 s, as the
    // engine's journal task does), and stops: the text the stop returned, and the wall-clock
    // time from the stop request to the text.
    Outcome transcribe(const SampleSource& source);
    Outcome transcribe(const std::vector<float>& recording);

private:
    template <typename T>
    T runToEnd(QCoro::Task<T> task);

    const Settings m_settings;
    QTemporaryDir m_modelFolder;
    testing::FakeClock m_clock;
    std::shared_ptr<ReplayRecorder> m_recorder;
    std::shared_ptr<TranscriptionEngine> m_engine;
};

} // namespace parlino::bench
