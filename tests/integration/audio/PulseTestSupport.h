#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

namespace parlino::testing {

// Runs a tool of the test machine (pactl, paplay, espeak-ng, sox) to its end and returns its
// standard output; a start failure, a time-out or a non-zero exit fails the current test.
QString runTool(const QString& program, const QStringList& arguments,
                std::chrono::milliseconds timeoutMs = std::chrono::milliseconds(15000));

// The sound server the tests run against must be there: the test fails (never skips) without it.
void requireSoundServer();

// A server module loaded for one test and unloaded when the object goes.
class LoadedModule {
public:
    LoadedModule(const QString& name, const QStringList& arguments);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    void unload();

private:
    QString m_id;
};

// The record streams this process has open on the server, as the server lists them.
int recordStreamsOfThisProcess();

// Processes events until `done()` holds or `timeoutMs` passed; returns done(). The limit only
// keeps a broken test from hanging.
bool processEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeoutMs = std::chrono::milliseconds(10000));

// The logging category of the recorders and the engine, for a LogCapture.
inline constexpr const char* audioCategory = "com.parlino.app.Audio";

// 16-bit PCM mono WAV file contents as floats, and its sample rate.
struct WavAudio {
    std::vector<float> samples;
    int sampleRate = 0;
};
WavAudio readMonoWav(const QString& path);

} // namespace parlino::testing
