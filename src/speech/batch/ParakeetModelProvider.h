#pragma once

#include "speech/batch/ChunkedTranscription.h"
#include "speech/batch/ParakeetRecognizer.h"
#include "speech/models/ModelCatalogue.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace parlino {

// How a transducer recognizer is set up; the same on every initialisation attempt.
struct ParakeetRecognizerConfig {
    ParakeetModelVersion version = ParakeetModelVersion::v3;
    // Recordings longer than chunking.thresholdSamples (30 s) are recognised in chunks that meet
    // at pauses or overlap (planChunks), one after the other.
    ChunkingPlan chunking;
    // Compute threads of each recognizer call.
    int threadCount = 1;
};

// The model files of one generation loaded into memory, handed to a recognizer's initialisation.
// Opaque to the engine: each provider only receives the sets it loaded itself.
class ParakeetModelSet {
public:
    virtual ~ParakeetModelSet() = default;
};

// What the transcription engine asks of the transducer recognizer component to make a model
// ready: where a generation's model files are kept, whether they are complete, their download,
// their load, and a recognizer initialised with them. Called from the engine one at a time.
class ParakeetModelProvider {
public:
    virtual ~ParakeetModelProvider() = default;

    // Where the model files of `version` are kept.
    virtual QString modelLocation(ParakeetModelVersion version) const = 0;
    // Whether the complete model files of `version` are there. Blocking (file system).
    virtual bool hasCompleteModel(ParakeetModelVersion version) const = 0;
    // Whether part of the model files of `version` is there already (a download to resume).
    // Blocking (file system); may be called from any thread, also while the engine uses the
    // provider.
    virtual bool hasPartialModel(ParakeetModelVersion version) const = 0;
    // Makes the model files of `version` present, fetching only what is missing, and returns
    // their location. Runs on the awaiting thread, which must run a Qt event loop. Throws Error.
    virtual QCoro::Task<QString> download(ParakeetModelVersion version) = 0;
    // Loads the model files at `location`. Blocking; throws Error.
    virtual std::shared_ptr<const ParakeetModelSet> load(const QString& location,
                                                         ParakeetModelVersion version) = 0;
    // Creates a recognizer from `config` and initialises it with `models` (its warm-up is the
    // engine's, after the load). Blocking; throws Error.
    virtual std::shared_ptr<ParakeetRecognizer>
    initialize(const ParakeetRecognizerConfig& config,
               std::shared_ptr<const ParakeetModelSet> models) = 0;
};

} // namespace parlino
