// What capture costs: the recorder's processing per second of audio as a share of one core
// (goal: below 0.1 %), and how long a start takes until the first buffer has been counted.
//
// The second part, and the capture-thread figure, need the test sound server:
//   scripts/test-services.sh start DIR && source DIR/env && build/bench/bench_audio_capture
#include "audio/BufferSlicer.h"
#include "audio/CaptureProcessor.h"
#include "common/MainThread.h"
#include "platform/pulse/AudioBufferRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

using namespace parlino;
using namespace std::chrono_literals;

namespace {

using WallClock = std::chrono::steady_clock;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A minute of speech-like audio at 16 kHz: bursts of loud noise between silent stretches, so
// that every path of the energy gate runs.
std::vector<float> syntheticSpeech(double seconds) {
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> samples(std::size_t(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool speaking = (i / 16000) % 3 != 2; // two seconds of speech, one of silence
        samples[i] = noise(random) * (speaking ? 0.1f : 0.001f);
    }
    return samples;
}

// One recording: the audio arrives in 20 ms deliveries, as the server hands it over, and is
// drained to the journal every 2 s.
void processRecording(const std::vector<float>& audio, bool skipSilence) {
    const std::size_t deliveryFrames = 320;
    CaptureProcessor processor(skipSilence);
    processor.resetForStart();
    BufferSlicer slicer(captureBufferFrames(48000));
    for (std::size_t offset = 0; offset < audio.size(); offset += deliveryFrames) {
        const auto delivery = std::span<const float>(audio).subspan(
            offset, std::min(deliveryFrames, audio.size() - offset));
        slicer.push(delivery, [&](std::span<const float> buffer) {
            if (auto levels = processor.process(buffer))
                postToMainThread([levels = std::move(*levels)] { (void)levels; });
        });
        if (offset % 32000 == 0) {
            processor.drainJournal();
            QCoreApplication::processEvents();
        }
    }
    processor.harvest();
    QCoreApplication::processEvents();
}

// The recorder's work per buffer as the capture thread does it: slicing, processing and posting
// the meter values to the main thread. Returns CPU seconds per second of audio (the best of a few
// runs, after one to warm the allocator up).
double processingCost(const std::vector<float>& audio, bool skipSilence) {
    double best = 1e9;
    for (int run = 0; run < 4; ++run) {
        const int rounds = 10;
        const double begin = threadCpuSeconds();
        for (int round = 0; round < rounds; ++round)
            processRecording(audio, skipSilence);
        const double cost =
            (threadCpuSeconds() - begin) / (double(audio.size()) / 16000.0 * rounds);
        if (run > 0)
            best = std::min(best, cost);
    }
    return best;
}

// CPU time of a thread so far, in seconds, from the scheduler's account.
double schedulerCpuSeconds(const QString& statPath) {
    QFile schedstat(statPath);
    if (!schedstat.open(QIODevice::ReadOnly))
        return -1;
    return schedstat.readAll().split(' ').value(0).toDouble() * 1e-9;
}

// CPU time of the audio thread so far, in seconds.
double audioThreadCpuSeconds() {
    for (const auto& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "parlino-audio")
            continue;
        return schedulerCpuSeconds("/proc/self/task/" + task + "/schedstat");
    }
    return -1;
}

// CPU seconds per second of audio of a bare libpulse client (parec, one thread) recording the
// same source in the same format for `span`.
double bareClientCost(std::chrono::seconds span) {
    QProcess parec;
    parec.setStandardOutputFile(QProcess::nullDevice());
    parec.start("parec", {"--latency-msec=20", "--format=float32le", "--rate=16000", "--channels=1",
                          "-d", "vmic"});
    if (!parec.waitForStarted())
        return -1;
    const QString stat = QStringLiteral("/proc/%1/schedstat").arg(parec.processId());
    std::this_thread::sleep_for(1s);
    const double before = schedulerCpuSeconds(stat);
    std::this_thread::sleep_for(span);
    const double cpu = schedulerCpuSeconds(stat) - before;
    parec.kill();
    parec.waitForFinished();
    return cpu / double(span.count());
}

double percent(double fraction) {
    return fraction * 100.0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    // Figures only: the per-buffer debug lines would cost more than what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("com.parlino.app.*.debug=false"));

    const auto audio = syntheticSpeech(60);
    for (const bool gate : {false, true}) {
        const double cost = processingCost(audio, gate);
        std::printf("processing, gate %-3s: %7.2f us CPU per second of audio = %.4f %% of one core "
                    "(goal < 0.1 %%)\n",
                    gate ? "on" : "off", cost * 1e6, percent(cost));
    }

    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::printf("no PULSE_SERVER: start the test services for the figures against the virtual "
                    "microphone\n");
        return 0;
    }

    std::vector<double> toFirstBuffer;
    std::vector<double> startCalls;
    for (int run = 0; run < 10; ++run) {
        auto recorder = AudioBufferRecorder::create(false, std::nullopt);
        const auto begin = WallClock::now();
        recorder->start();
        startCalls.push_back(
            std::chrono::duration<double, std::milli>(WallClock::now() - begin).count());
        while (recorder->totalFrameCount() < 1 && WallClock::now() - begin < 5s)
            std::this_thread::sleep_for(200us);
        toFirstBuffer.push_back(
            std::chrono::duration<double, std::milli>(WallClock::now() - begin).count());
        recorder->shutdown();
        QCoreApplication::processEvents();
    }
    std::printf("start() call against the virtual microphone: median %.1f ms, max %.1f ms\n",
                median(startCalls), *std::max_element(startCalls.begin(), startCalls.end()));
    std::printf("start to first buffer (%zu frames = %.0f ms of audio at 16 kHz): median %.1f ms, "
                "max %.1f ms\n",
                captureBufferFrames(48000), double(captureBufferFrames(48000)) / 16.0,
                median(toFirstBuffer),
                *std::max_element(toFirstBuffer.begin(), toFirstBuffer.end()));

    // The whole capture thread (server protocol, slicing, processing, posting) while recording,
    // beside a bare client recording the same source: what libpulse costs on its own depends on
    // how the source delivers (the virtual microphone sends many small pieces).
    auto recorder = AudioBufferRecorder::create(false, std::nullopt);
    recorder->start();
    std::this_thread::sleep_for(1s);
    const double cpuBefore = audioThreadCpuSeconds();
    const auto wallBefore = WallClock::now();
    const int framesBefore = recorder->totalFrameCount();
    while (WallClock::now() - wallBefore < 5s) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(20ms);
    }
    const double cpu = audioThreadCpuSeconds() - cpuBefore;
    const double audioSeconds = double(recorder->totalFrameCount() - framesBefore) *
                                double(captureBufferFrames(48000)) / 16000.0;
    recorder->shutdown();
    const double bare = bareClientCost(5s);
    if (cpuBefore >= 0 && audioSeconds > 0 && bare > 0) {
        const double ours = cpu / audioSeconds;
        std::printf("whole capture thread on the virtual microphone: %.4f %% of one core; bare "
                    "parec on the same source: %.4f %%; ratio %.2f\n",
                    percent(ours), percent(bare), ours / bare);
    }
    return 0;
}
