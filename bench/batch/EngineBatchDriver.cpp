#include "batch/EngineBatchDriver.h"

#include "fakes/FakeInputDevices.h"
#include "speech/models/ModelStore.h"
#include "speech/whispercpp/WhisperCppParakeetModels.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>

namespace parlino::bench {

// A microphone whose input always flows: every look at the frame count finds one more buffer,
// and the recording handed over at the stop is the one given beforehand. The journal gets
// nothing from it (journaling a replayed recording measures the disk, not the engine).
class ReplayRecorder final : public BatchRecorder {
public:
    void setRecording(std::vector<float> recording) {
        std::lock_guard lock(m_mutex);
        m_recording = std::move(recording);
    }

    void start() override {}
    bool restartEngine() override { return true; }
    void resumeCapture(EnergyCallback) override {}
    void pauseCapture(bool) override {}
    void shutdown() override {}
    std::vector<float> harvestSamples() override {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_recording, {});
    }
    std::vector<float> drainJournalSamples() override { return {}; }
    void setOnEnergyUpdate(EnergyCallback) override {}
    bool engineConfigStale() const override { return false; }
    int totalFrameCount() const override { return ++m_frames; }
    bool hasReceivedNonZeroAudio() const override { return true; }

private:
    std::mutex m_mutex;
    std::vector<float> m_recording;
    mutable std::atomic<int> m_frames{0};
};

namespace {

class DiscardingJournal final : public JournalWriter {
public:
    void append(const std::vector<float>&) override {}
    void keep() override {}
    void discard() override {}
};

} // namespace

// Lets the engine's threads and the main loop run until `task` ends, moving the clock to the
// next deadline whenever the task waits for time; rethrows what the task threw. Blocks in the
// engine's flush while a recognition runs, so this thread takes no core from it.
template <typename T>
T EngineBatchDriver::runToEnd(QCoro::Task<T> task) {
    while (!task.isReady()) {
        m_engine->flush();
        m_clock.settle();
        const auto delays = m_clock.remainingDelays();
        if (!task.isReady() && !delays.empty())
            m_clock.advance(delays.front());
    }
    return testing::awaitBlocking(task);
}

EngineBatchDriver::EngineBatchDriver(const QString& modelPath)
    : m_recorder(std::make_shared<ReplayRecorder>()) {
    auto models = std::make_shared<WhisperCppParakeetModels>(ModelStore(m_modelFolder.path()));
    if (!m_modelFolder.isValid() || !QFile::link(QFileInfo(modelPath).absoluteFilePath(),
                                                 models->modelLocation(ParakeetModelVersion::v3)))
        throw std::runtime_error("the model store for the engine could not be set up");
    auto devices = std::make_shared<testing::FakeInputDevices>();
    devices->setDevices({{QStringLiteral("replay")}}, QStringLiteral("replay"));
    m_engine = TranscriptionEngine::create({
        .clock = m_clock,
        .makeRecorder = [recorder = m_recorder](bool, const std::optional<QString>&)
            -> std::shared_ptr<BatchRecorder> { return recorder; },
        .openJournal = []() -> std::unique_ptr<JournalWriter> {
            return std::make_unique<DiscardingJournal>();
        },
        .inputDevices = std::move(devices),
        .parakeetModels = std::move(models),
    });
}

EngineBatchDriver::~EngineBatchDriver() {
    runToEnd(m_engine->unloadCurrentEngine());
    m_engine->flush();
    m_engine.reset();
    m_clock.settle();
}

void EngineBatchDriver::loadModel() {
    runToEnd(m_engine->loadParakeetModel(ParakeetModelVersion::v3, {}));
}

EngineBatchDriver::Outcome EngineBatchDriver::transcribe(std::vector<float> recording) {
    m_recorder->setRecording(std::move(recording));
    runToEnd(m_engine->startParakeetRecording(/*skipSilence=*/false, std::nullopt, {}));

    Outcome outcome;
    const auto begin = std::chrono::steady_clock::now();
    outcome.text = runToEnd(m_engine->stopParakeetRecordingAndTranscribe(
        /*foregroundVoiceIsolation=*/false, std::nullopt));
    outcome.stopSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return outcome;
}

} // namespace parlino::bench
