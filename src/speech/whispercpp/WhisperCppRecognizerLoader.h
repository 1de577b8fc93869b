#pragma once

#include "audio/LiveAudioSource.h"
#include "speech/RecognitionThreads.h"
#include "speech/live/WhisperRecognizer.h"
#include "speech/models/ModelStore.h"

namespace parlino {

// The loader of WhisperCppRecognizers. Its argument is the model's location as the downloader
// returns it: the path of the ggml file. A file of `store` is first checked against its download
// record (ModelStore::verifiedPath); any file then passes the structure check, is loaded and, when
// it carries its vocabulary, warmed up with one short decoding, so that the first live decoding
// is not the slow one. Each transcription records through a source `makeAudioSource` creates.
// `threadCount`: compute threads of each decoding. The loader blocks and throws Error
// (ModelFileError for a refused file).
WhisperRecognizerLoader makeWhisperRecognizerLoader(ModelStore store,
                                                    LiveAudioSourceFactory makeAudioSource,
                                                    int threadCount = recognitionThreadCount());

} // namespace parlino
