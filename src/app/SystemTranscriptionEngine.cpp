/*
 * Wires the transcription engine to this machine's pieces: the system clock, sound-server
 * recorders, input devices and live audio, on-disk journals, and the whisper.cpp loader,
 * downloader and model finders, all built on the store of the one models folder.
 */
#include "app/SystemTranscriptionEngine.h"

#include "audio/RecordingJournal.h"
#include "common/Paths.h"
#include "platform/pulse/AudioBufferRecorder.h"
#include "platform/pulse/PulseLiveAudioSource.h"
#include "platform/pulse/SoundServerInputDevices.h"
#include "speech/TranscriptionEngine.h"
#include "speech/models/ModelStore.h"
#include "speech/whispercpp/WhisperCppParakeetModels.h"
#include "speech/whispercpp/WhisperCppRecognizerLoader.h"
#include "speech/whispercpp/WhisperModelDownloader.h"

namespace parlino {

std::shared_ptr<TranscriptionEngine> makeSystemTranscriptionEngine() {
    const ModelStore models(paths::modelsDir());
    // Designated initializers must follow the declaration order of the options struct, so the
    // fields here must stay in that order.
    return TranscriptionEngine::create({
        .clock = systemClock(),
        .makeRecorder = audioBufferRecorderFactory(),
        .openJournal = []() -> std::unique_ptr<JournalWriter> {
            return std::make_unique<RecordingJournal>();
        },
        .inputDevices = std::make_shared<SoundServerInputDevices>(),
        .loadWhisperRecognizer =
            makeWhisperRecognizerLoader(models,
                                        []() -> std::unique_ptr<LiveAudioSource> {
                                            return std::make_unique<PulseLiveAudioSource>();
                                        }),
        .downloadWhisperModel = makeWhisperModelDownloader(std::make_shared<ModelStore>(models)),
        .parakeetModels = std::make_shared<WhisperCppParakeetModels>(models),
        .findInstalledWhisperModel = makeInstalledWhisperModelFinder(models),
    });
}

} // namespace parlino
