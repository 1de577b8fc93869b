#include "batch/EngineBatchDriver.h"

#include "audio/CaptureProcessor.h"
#include "fakes/FakeInputDevices.h"
#include "speech/models/ModelStore.h"
#include "speech/whispercpp/WhisperCppParakeetModels.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include <sys/resource.h>

namespace parlino::bench {

// A microphone whose input always flows: every look at the frame count finds one more buffer,
// and what the driver feeds in goes through the production capture processing, from which the
// stop harvests it.
class ReplayRecorder final : public BatchRecorder {
public:
    explicit ReplayRecorder(bool skipSilence)
        : m_processor(skipSilence) {}

    // One buffer captured while the recording runs.
    void capture(std::span<const float> buffer) { m_processor.process(buffer); }

    void start() override { m_processor.resetForStart(); }
    bool restartEngine() override {
        m_processor.resetForStart();
        return true;
    }
    void resumeCapture(EnergyCallback) override { m_processor.resetForStart(); }
    void pauseCapture(bool) override { m_processor.clear(); }
    void shutdown() override { m_processor.clear(); }
    std::vector<float> harvestSamples() override { return m_processor.harvest().samples; }
    std::vector<float> drainJournalSamples() override { return m_processor.drainJournal(); }
    void setOnEnergyUpdate(EnergyCallback) override {}
    bool engineConfigStale() const override { return false; }
    int totalFrameCount() const override { return ++m_frames; }
    bool hasReceivedNonZeroAudio() const override { return true; }

private:
    CaptureProcessor m_processor;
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

namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

} // namespace

EngineBatchDriver::EngineBatchDriver(const QString& modelPath, Settings settings)
    : m_settings(settings)
    , m_recorder(std::make_shared<ReplayRecorder>(settings.skipSilence)) {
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
    m_engine->flush(); // the warm-up ran
}

EngineBatchDriver::Outcome EngineBatchDriver::transcribe(const SampleSource& source) {
    constexpr std::size_t kBufferSamples = 320;          // 20 ms
    constexpr std::size_t kJournalFlushSamples = 32'000; // 2 s
    runToEnd(m_engine->startParakeetRecording(m_settings.skipSilence, std::nullopt, {}));
    std::vector<float> buffer(kBufferSamples);
    std::size_t sinceDrain = 0;
    for (;;) {
        const std::size_t count = source(buffer);
        if (count == 0)
            break;
        m_recorder->capture(std::span(buffer).first(count));
        sinceDrain += count;
        if (sinceDrain >= kJournalFlushSamples) {
            m_recorder->drainJournalSamples(); // the journal keeps no copy in memory
            sinceDrain = 0;
        }
        if (count < kBufferSamples)
            break;
    }

    Outcome outcome;
    const long faultsBefore = minorFaults();
    const auto begin = std::chrono::steady_clock::now();
    outcome.text = runToEnd(m_engine->stopParakeetRecordingAndTranscribe(
        m_settings.foregroundVoiceIsolation, std::nullopt));
    outcome.stopSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    outcome.minorFaults = minorFaults() - faultsBefore;
    return outcome;
}

EngineBatchDriver::Outcome EngineBatchDriver::transcribe(const std::vector<float>& recording) {
    std::size_t position = 0;
    return transcribe([&](std::span<float> into) {
        const std::size_t count = std::min(into.size(), recording.size() - position);
        std::copy_n(recording.begin() + std::ptrdiff_t(position), count, into.begin());
        position += count;
        return count;
    });
}

} // namespace parlino::bench
