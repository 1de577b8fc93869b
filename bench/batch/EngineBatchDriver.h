#pragma once

#include "fakes/FakeClock.h"
#include "speech/TranscriptionEngine.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace parlino::bench {

class ReplayRecorder;

// The production TranscriptionEngine and transducer models (WhisperCppParakeetModels on a model
// store) with a recorder that replays a given recording and a manual clock. Each recording goes
// through the engine's batch start and stop exactly as the controller drives them; only the stop is
// timed. The manual clock skips the stop's 0.35 s capture tail (time spent recording, not
// transcribing) and the start's health-check polls. Use it on the main thread of a
// QCoreApplication.
class EngineBatchDriver {
public:
    // `modelPath` becomes the store's v3 model, as a file placed there by hand would. Throws
    // std::runtime_error when the store cannot be set up.
    explicit EngineBatchDriver(const QString& modelPath);
    ~EngineBatchDriver();

    // Makes the v3 model ready through the engine (load, initialisation, warm-up run).
    void loadModel();

    struct Outcome {
        QString text;
        double stopSeconds = 0;
    };
    // Records `recording` and stops: the text the stop returned, and the wall-clock time from
    // the stop request to the text.
    Outcome transcribe(std::vector<float> recording);

private:
    template <typename T>
    T runToEnd(QCoro::Task<T> task);

    QTemporaryDir m_modelFolder;
    testing::FakeClock m_clock;
    std::shared_ptr<ReplayRecorder> m_recorder;
    std::shared_ptr<TranscriptionEngine> m_engine;
};

} // namespace parlino::bench
