// Making the selected model ready: loads from disk, downloads, the status of each phase and the
// preferred language kept consistent with the model. One load runs at a time; a newer request
// supersedes an older one, whose late progress and result are dropped.

#include "control/AppState.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "control/AppSettings.h"
#include "speech/TranscriptionEngine.h"

using namespace std::chrono_literals;

namespace parlino {
namespace {

// Simulated progress while transducer files are fetched: it starts below this reported fraction,
// runs from `simulatedFrom` toward `simulatedTo` and closes 6 % of the gap every half second.
constexpr double simulationThreshold = 0.1;
constexpr double simulatedFrom = 0.01;
constexpr double simulatedTo = 0.65;
constexpr double simulatedStep = 0.06;
constexpr std::chrono::milliseconds simulatedInterval{500};

// Builds the error text shown when a transducer entry has no model generation; the same text
// serves both the from-disk and the download path.
QString invalidTransducerEntry(const QString& name) {
    return QStringLiteral("The configuration of %1 is invalid: it names no model generation")
        .arg(name);
}

// Builds the error text for a Whisper entry that lacks a repository or variant, which
// downloadWhisperModel needs before it can fetch anything.
QString invalidWhisperEntry(const QString& name) {
    return QStringLiteral("The configuration of %1 is invalid: it names no repository or variant")
        .arg(name);
}

} // namespace

// The caller awaits the whole load here, unlike loadSelectedModel, which starts the load and
// returns at once.
QCoro::Task<> AppState::loadModel() {
    if (deferLoadDuringRecording(LoadKind::fromDisk))
        co_return;
    co_await runModelLoad(LoadKind::fromDisk);
}

// Starts the load as a detached main-thread task; the QPointer lets the task do nothing if the
// controller is gone before it runs.
void AppState::loadSelectedModel() {
    if (deferLoadDuringRecording(LoadKind::withDownload))
        return;
    const QPointer<AppState> self(this);
    spawnOnMainThread([self]() -> QCoro::Task<> {
        if (self)
            co_await self->runModelLoad(LoadKind::withDownload);
    });
}

// Returns true when the request was stored instead of run. At most one request waits, and
// runPendingLoad replays it once dictation is idle.
bool AppState::deferLoadDuringRecording(LoadKind kind) {
    if (!isDictationBusy())
        return false;
    // The recording keeps its model; a download request outranks a plain load.
    if (!m_loadAfterRecording || kind == LoadKind::withDownload)
        m_loadAfterRecording = kind;
    qCInfo(lcAppState) << "Model load deferred until the recording ends";
    return true;
}

// Runs at the end of each recording start, so a load that was deferred while a start failed to
// begin runs at once; while a recording is live it keeps waiting.
void AppState::runPendingLoad() {
    if (!m_loadAfterRecording || isDictationBusy())
        return;
    // The slot is emptied before the task is spawned, so a second call cannot replay the same
    // request.
    const LoadKind kind = *std::exchange(m_loadAfterRecording, std::nullopt);
    const QPointer<AppState> self(this);
    spawnOnMainThread([self, kind]() -> QCoro::Task<> {
        if (self)
            co_await self->runModelLoad(kind);
    });
}

// Each call takes a fresh generation before it waits, so an older load that resumes later fails
// its isCurrentLoad checks, and showLoadStatus drops its status updates.
QCoro::Task<> AppState::runModelLoad(LoadKind kind) {
    QPointer<AppState> self(this);
    const std::uint64_t generation = ++m_loadGeneration;
    // A simulation started by an older load would otherwise keep writing progress while this load
    // waits for the lock.
    stopSimulatedProgress();
    // An older load still in the engine finishes first: two loads never write one file at once.
    auto turn = co_await m_loadLock.lock();
    // A request that was superseded while waiting for the lock returns here without unloading or
    // loading anything.
    if (!self || !isCurrentLoad(generation))
        co_return;

    const QString id = selectedModelId();
    // The preferred language is corrected before any status is shown, including when the model
    // then turns out to be missing on disk.
    normalizeLanguageForSelectedModel(id);
    const auto info = AppSettings::modelInfo(selectedModelId());
    // An unknown id shows an error and leaves the currently loaded engine in place, because the
    // unload below is never reached.
    if (!info) {
        showLoadStatus(generation, AppStatus::error(QStringLiteral("Unknown model")));
        co_return;
    }
    // From here on no model is loaded: "ready" must not claim one.
    m_modelName.clear();
    const auto engine = m_transcriptionEngine;
    // The unload runs before the new model is read, so there is no point at which two models are
    // held.
    co_await engine->unloadCurrentEngine();
    if (!self || !isCurrentLoad(generation))
        co_return;
    if (kind == LoadKind::fromDisk)
        co_await loadFromDisk(generation, *info);
    else
        co_await loadWithDownload(generation, *info);
    // The last phase may have started a simulation; it must not keep running after the load has
    // returned.
    if (self)
        stopSimulatedProgress();
}

QCoro::Task<> AppState::loadFromDisk(std::uint64_t generation, const ModelInfo& info) {
    QPointer<AppState> self(this);
    if (info.engine == EngineType::whisper) {
        // The path recorded by a finished download takes precedence over a file found by the
        // engine's own lookup.
        auto folder = m_settings ? m_settings->cachedPath(info.id) : std::nullopt;
        // A model file placed by hand has no record of a download: it is loaded where it lies,
        // after the loader's structure check.
        if (!folder && info.variant && info.repo)
            folder = m_transcriptionEngine->installedWhisperModel(*info.variant, *info.repo);
        if (!folder) {
            showLoadStatus(generation, AppStatus::needsModelDownload(info.name));
            co_return;
        }
        // A folder that fails to load counts the same as a missing one, so the user is offered a
        // download rather than an error.
        const bool loaded = co_await tryLoadWhisper(generation, *folder, info.name);
        if (self && !loaded)
            showLoadStatus(generation, AppStatus::needsModelDownload(info.name));
        co_return;
    }
    if (!info.parakeetVersion) {
        showLoadStatus(generation, AppStatus::error(invalidTransducerEntry(info.name)));
        co_return;
    }
    const ParakeetModelVersion version = *info.parakeetVersion;
    // Old cache locations are migrated before the completeness checks, so files kept there count
    // as present.
    TranscriptionEngine::migrateLegacyParakeetCache(version);
    // Three cases. Complete files without a record, for example ones copied by hand, are recorded
    // as downloaded. A record with missing files, or some files present, leads to a repair fetch.
    // With no files at all, a download is requested.
    const bool wasDownloaded = m_settings && m_settings->downloadedModelIds().contains(info.id);
    bool repair = false;
    if (m_transcriptionEngine->hasCompleteParakeetModel(version)) {
        if (m_settings && !wasDownloaded)
            m_settings->markModelDownloaded(info.id);
    } else if (wasDownloaded || m_transcriptionEngine->hasPartialParakeetModel(version)) {
        qCInfo(lcAppState, "The files of %s are incomplete; fetching the missing ones",
               qUtf8Printable(info.name));
        repair = true;
    } else {
        showLoadStatus(generation, AppStatus::needsModelDownload(info.name));
        co_return;
    }
    co_await loadParakeet(generation, info, repair, /*fromDisk=*/true);
}

QCoro::Task<> AppState::loadWithDownload(std::uint64_t generation, const ModelInfo& info) {
    QPointer<AppState> self(this);
    if (info.engine == EngineType::parakeet) {
        if (!info.parakeetVersion) {
            showLoadStatus(generation, AppStatus::error(invalidTransducerEntry(info.name)));
            co_return;
        }
        co_await loadParakeet(generation, info, /*repair=*/true, /*fromDisk=*/false);
        co_return;
    }
    if (const auto folder = m_settings ? m_settings->cachedPath(info.id) : std::nullopt) {
        const bool loaded = co_await tryLoadWhisper(generation, *folder, info.name);
        if (!self || loaded || !isCurrentLoad(generation))
            co_return;
    }
    co_await downloadWhisperModel(generation, info);
}

// In this load, repair means the files were fetched, so a success records the model as downloaded;
// fromDisk decides how an error is worded and whether interrupted recordings are recovered.
QCoro::Task<> AppState::loadParakeet(std::uint64_t generation, const ModelInfo& info, bool repair,
                                     bool fromDisk) {
    QPointer<AppState> self(this);
    const auto engine = m_transcriptionEngine;
    // The first status is a download at 0 even for a load from disk; the phase handler then moves
    // it on.
    showLoadStatus(generation, AppStatus::downloading(info.name, 0));
    // The error is only kept here; it is reported after the check below, so an overtaken load
    // shows nothing.
    std::optional<QString> failure;
    try {
        co_await engine->loadParakeetModel(*info.parakeetVersion,
                                           parakeetPhaseHandler(generation, info.name));
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    if (!self || !isCurrentLoad(generation))
        co_return;
    stopSimulatedProgress();
    if (failure) {
        qCWarning(lcAppState, "Failed to load %s: %s", qUtf8Printable(info.name),
                  qUtf8Printable(*failure));
        // From disk, the message names the model (for example "Failed to load X: reason"); the
        // download path shows the error text unchanged.
        showLoadStatus(
            generation,
            AppStatus::error(fromDisk
                                 ? QStringLiteral("Failed to load %1: %2").arg(info.name, *failure)
                                 : *failure));
        co_return;
    }
    // A plain load of complete files was already recorded by loadFromDisk, so only fetched files
    // are recorded here.
    if (m_settings && (repair || !fromDisk))
        m_settings->markModelDownloaded(info.id);
    loadSucceeded(generation, info.name);
    if (fromDisk)
        recoverInterruptedRecordings();
}

// Returns false only when the engine throws. An overtaken load still returns true, with no status,
// so callers stop instead of starting a download.
QCoro::Task<bool> AppState::tryLoadWhisper(std::uint64_t generation, QString folder, QString name) {
    QPointer<AppState> self(this);
    const auto engine = m_transcriptionEngine;
    showLoadStatus(generation, AppStatus::loadingModel(name));
    try {
        co_await engine->loadWhisperModel(folder);
    } catch (const std::exception& error) {
        qCWarning(lcAppState, "Failed to load %s: %s", qUtf8Printable(name),
                  qUtf8Printable(describeError(error)));
        co_return false;
    }
    if (self && isCurrentLoad(generation))
        loadSucceeded(generation, name);
    co_return true;
}

// ModelInfo is taken by value, so the coroutine frame owns its own copy across the awaits.
QCoro::Task<> AppState::downloadWhisperModel(std::uint64_t generation, ModelInfo info) {
    QPointer<AppState> self(this);
    if (!info.repo || !info.variant) {
        showLoadStatus(generation, AppStatus::error(invalidWhisperEntry(info.name)));
        co_return;
    }
    const auto engine = m_transcriptionEngine;
    showLoadStatus(generation, AppStatus::downloading(info.name, 0));
    QString folder;
    try {
        // Progress arrives on the downloading thread.
        folder = co_await engine->downloadWhisperModel(
            *info.variant, *info.repo, [self, generation, name = info.name](double fraction) {
                postToMainThread([self, generation, name, fraction] {
                    if (self)
                        self->showLoadStatus(generation, AppStatus::downloading(name, fraction));
                });
            });
    } catch (const std::exception& error) {
        // showLoadStatus itself drops the error when a newer load has started.
        if (self)
            showLoadStatus(generation, AppStatus::error(describeError(error)));
        co_return;
    }
    if (!self || !isCurrentLoad(generation))
        co_return;
    // The folder is recorded before the load is tried, so a later load from disk finds the fetched
    // files even if this load fails.
    if (m_settings)
        m_settings->setCachedPath(info.id, folder);
    showLoadStatus(generation, AppStatus::loadingModel(info.name));
    try {
        co_await engine->loadWhisperModel(folder);
    } catch (const std::exception& error) {
        if (self)
            showLoadStatus(generation, AppStatus::error(describeError(error)));
        co_return;
    }
    if (!self || !isCurrentLoad(generation))
        co_return;
    loadSucceeded(generation, info.name);
    // The record is written only after the model has loaded.
    if (m_settings)
        m_settings->markModelDownloaded(info.id);
}

std::function<void(ParakeetLoadPhase)> AppState::parakeetPhaseHandler(std::uint64_t generation,
                                                                      QString modelName) {
    const QPointer<AppState> self(this);
    // Run by the engine on the main thread.
    return [self, generation, modelName](ParakeetLoadPhase phase) {
        if (self)
            self->applyParakeetLoadPhase(phase, modelName, generation);
    };
}

// Worked example: a download phase at 0.02 shows 2 % and then simulates progress from 0.01 toward
// 0.65. A phase at 0.4 only shows 40 %. The loading phase shows its fraction as download progress;
// initializing shows "loading".
void AppState::applyParakeetLoadPhase(const ParakeetLoadPhase& phase, const QString& modelName,
                                      std::uint64_t generation) {
    if (!isCurrentLoad(generation))
        return;
    stopSimulatedProgress(); // every phase ends a running simulation
    switch (phase.kind) {
    case ParakeetLoadPhase::Kind::downloading:
        showLoadStatus(generation, AppStatus::downloading(modelName, phase.fraction));
        if (phase.fraction < simulationThreshold)
            startSimulatedProgress(modelName, simulatedFrom, simulatedTo, generation);
        break;
    case ParakeetLoadPhase::Kind::loading:
        showLoadStatus(generation, AppStatus::downloading(modelName, phase.fraction));
        break;
    case ParakeetLoadPhase::Kind::initializing:
        showLoadStatus(generation, AppStatus::loadingModel(modelName));
        break;
    }
}

// Any running simulation is replaced. The new task is never awaited; the token held in
// m_downloadProgressTask is the only way to stop it.
void AppState::startSimulatedProgress(QString modelName, double from, double to,
                                      std::uint64_t generation) {
    stopSimulatedProgress();
    m_downloadProgressTask.emplace();
    runSimulatedProgress(m_downloadProgressTask->token(), std::move(modelName), from, to,
                         generation);
}

QCoro::Task<> AppState::runSimulatedProgress(CancellationToken token, QString modelName,
                                             double from, double to, std::uint64_t generation) {
    QPointer<AppState> self(this);
    Clock& clock = m_clock;
    double progress = from;
    while (!token.isCancelled() && to > progress) {
        co_await clock.sleep(simulatedInterval, token);
        // The check runs after each sleep, because a cancel or a newer load can come while the
        // task is waiting.
        if (token.isCancelled() || !self || !isCurrentLoad(generation))
            co_return;
        progress += (to - progress) * simulatedStep;
        showLoadStatus(generation, AppStatus::downloading(modelName, progress));
    }
}

// It can be called when no simulation runs; it then only resets an empty holder.
void AppState::stopSimulatedProgress() {
    if (m_downloadProgressTask)
        m_downloadProgressTask->cancel();
    m_downloadProgressTask.reset();
}

// m_modelStatus keeps the model's phase apart from the general status; loadSucceeded clears it.
void AppState::showLoadStatus(std::uint64_t generation, const AppStatus& status) {
    if (!isCurrentLoad(generation))
        return;
    m_modelStatus = status;
    setStatus(status);
}

// The name is set before readyStatus is built, so the ready status can name the model that was
// just loaded.
void AppState::loadSucceeded(std::uint64_t generation, const QString& name) {
    if (!isCurrentLoad(generation))
        return;
    m_modelName = name;
    m_modelStatus.reset();
    setStatus(readyStatus());
}

// A v2 transducer model always gets English. Any other model keeps an empty preference, and loses
// a language it does not offer: for example, "de" is cleared to empty when the model's options
// lack "de".
void AppState::normalizeLanguageForSelectedModel(const QString& id) {
    const auto info = AppSettings::modelInfo(id);
    if (!info || !m_settings)
        return;
    if (info->engine == EngineType::parakeet && info->parakeetVersion == ParakeetModelVersion::v2) {
        m_settings->setPreferredLanguage(QStringLiteral("en"));
        return;
    }
    const QString language = m_settings->preferredLanguage();
    if (language.isEmpty())
        return;
    for (const LanguageOption& option : languages::languageOptions(*info))
        if (option.code == language)
            return;
    m_settings->setPreferredLanguage(QString());
}

} // namespace parlino
