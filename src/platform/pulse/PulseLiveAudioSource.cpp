#include "platform/pulse/PulseLiveAudioSource.h"

#include "audio/InputDeviceSelection.h"
#include "common/Logging.h"
#include "common/ParlinoError.h"
#include "platform/pulse/SharedAudioEngine.h"
#include "platform/pulse/SourceSnapshot.h"

namespace parlino {

namespace {
// 20 ms, the stream's fragment: at most this much is still on its way when capture stops.
constexpr std::size_t kBufferFrames = 320;
} // namespace

PulseLiveAudioSource::~PulseLiveAudioSource() {
    stopRecording();
}

void PulseLiveAudioSource::startRecording(std::optional<DeviceID> device,
                                          SampleCallback onSamples) {
    std::lock_guard lock(m_mutex);
    const auto snapshot = pulse::fetchSourceSnapshot();
    if (!snapshot) {
        qCWarning(lcAudio, "Live recording: the sound server cannot be reached");
        throw ParlinoError(ParlinoError::Code::microphoneUnavailable);
    }
    const auto chosen = device ? device : deviceselection::defaultUsable(*snapshot);
    if (!chosen)
        throw ParlinoError(ParlinoError::Code::noMicrophoneHardware);
    const SourceRecord* source = deviceselection::findSource(*snapshot, *chosen);
    if (!source || !deviceselection::isUsable(*snapshot, *chosen)) {
        qCWarning(lcAudio, "Live recording: input device %u is gone or unusable", *chosen);
        throw ParlinoError(ParlinoError::Code::microphoneUnavailable);
    }
    qCInfo(lcAudio, "Starting live recording with device: %s",
           qUtf8Printable(deviceselection::diagnostics(*snapshot, *chosen)));

    m_onSamples = std::move(onSamples);
    try {
        // Destroyed on the way out of a failure, which closes whatever the server opened.
        auto stream = std::make_unique<pulse::PulseRecordStream>(
            pulse::SharedAudioEngine::engine(), kBufferFrames,
            static_cast<pulse::PulseRecordStream::Listener&>(*this));
        stream->connect(source->name);
        if (stream->deviceName() != source->name)
            throw Error(QStringLiteral("the stream opened on %1").arg(stream->deviceName()));
        m_stream = std::move(stream);
    } catch (const std::exception& error) {
        qCWarning(lcAudio, "Live recording could not start on %s: %s", qUtf8Printable(source->name),
                  qUtf8Printable(describeError(error)));
        throw ParlinoError(ParlinoError::Code::microphoneUnavailable);
    }
}

void PulseLiveAudioSource::stopRecording() {
    std::lock_guard lock(m_mutex);
    // Waits until the server has let the source go; no sample arrives after that.
    m_stream.reset();
}

void PulseLiveAudioSource::onCaptureBuffer(std::span<const float> samples) {
    m_onSamples(samples);
}

void PulseLiveAudioSource::onStreamEvent(Event event, const QString& detail) {
    // The stream cannot move (it is pinned); a lost or suspended source just delivers nothing
    // more, and the transcription keeps what it has.
    if (event == Event::failed)
        qCWarning(lcAudio, "Live recording stream failed: %s", qUtf8Printable(detail));
    else if (event == Event::suspended)
        qCInfo(lcAudio, "Live recording source suspended");
}

} // namespace parlino
