#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace parlino {

// What a live streaming transcription last reported.
struct WhisperStreamingState {
    QStringList confirmedSegments;   // segment texts that will not change any more
    QStringList unconfirmedSegments; // segment texts of the window still being decoded
    std::vector<float> bufferEnergy; // relative energy per captured buffer, 0...1
};

// A running live transcription. start() and stop() block and are run on worker threads;
// stop() may be called while start() is still running.
class WhisperStreamTranscriber {
public:
    virtual ~WhisperStreamTranscriber() = default;

    // Starts capture and transcription; throws Error when capture cannot start.
    virtual void start() = 0;
    // Ends capture and transcription; the last state has been reported when it returns.
    virtual void stop() = 0;
};

// A loaded Whisper model as the transcription engine uses it.
class WhisperRecognizer {
public:
    // Called on the transcriber's own thread for every new state.
    using StateCallback = std::function<void(const WhisperStreamingState&)>;

    virtual ~WhisperRecognizer() = default;

    // Whether the model came with a usable tokenizer; without one nothing can be streamed.
    virtual bool hasTokenizer() const = 0;

    // A live transcriber recording from `inputDeviceID`; `languageCode` nullopt detects the
    // language once per recording.
    virtual std::unique_ptr<WhisperStreamTranscriber>
    makeStreamTranscriber(const std::optional<QString>& languageCode, std::uint32_t inputDeviceID,
                          StateCallback onStateChange) = 0;
};

// Creates the Whisper recognizer from a local model folder. Blocking (the engine runs it on a
// worker); throws Error.
using WhisperRecognizerLoader =
    std::function<std::shared_ptr<WhisperRecognizer>(const QString& folder)>;

// Downloads the model `variant` of the model repository `repository` and returns the local folder
// that holds it. Runs on the awaiting thread, which must run a Qt event loop, and reports the
// completed fraction (0...1) there. Throws Error.
using WhisperModelDownloader = std::function<QCoro::Task<QString>(
    QString variant, QString repository, std::function<void(double)> progress)>;

// The location of the model `variant` of the model repository `repository` when its file is in
// place already, as the downloader would return it; nullopt when it is not. Touches only the file
// system.
using InstalledWhisperModelFinder =
    std::function<std::optional<QString>(const QString& variant, const QString& repository)>;

} // namespace parlino
