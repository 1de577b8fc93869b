// Model loading on the controller: the outcomes of a load from disk, downloads with their
// progress, language normalisation, and loads that overlap or fail.

#include "unit/control/ControllerFixture.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using Kind = AppStatus::Kind;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Fixture for the model-loading tests. It adds a shortcut to the state where the selected model
// must be downloaded, and a recorder for every status line shown after it is attached.
class Models : public ControllerOnFakes {
protected:
    // Configures a controller whose selected model is not on disk.
    AppState& makeWaitingForDownload() {
        // Callers must first make the selected model absent, for example with setScript({.complete
        // = false}) or a Whisper model that has no folder. Otherwise the wait below for
        // needsModelDownload has nothing to stop on.
        auto& state = makeState();
        state.configure(makeSettings());
        runUntil([&] { return state.status().kind() == Kind::needsModelDownload; });
        return state;
    }

    // Lines are appended in signal order, so ElementsAre checks compare the exact sequence shown.
    QStringList lines; // the status lines shown since recordLines, in order
    // The connection is never removed, so recording goes on for the state's whole life. Calling
    // this twice on one state would append each line twice.
    void recordLines(AppState& state) {
        QObject::connect(&state, &AppState::statusChanged,
                         [this, &state] { lines.append(state.statusText()); });
    }
};

// --- Loading what is on disk --------------------------------------------------------------

struct DiskCase {
    // Used as the generated test name, so each case shows up in test output by this label.
    const char* name;
    QString model;
    // Runs after makeSettings and before makeState, so it can shape the settings and the fake
    // files the load will meet.
    std::function<void(Models&)> arrange;
    AppStatus status;
    // Whether the load must leave the model id in the settings' downloaded list.
    bool markedDownloaded;
};

// One instance per DiskCase, each covering a single disk situation and its expected end state.
class LoadFromDisk : public Models, public ::testing::WithParamInterface<DiskCase> {};

TEST_P(LoadFromDisk, EndsReadyOrSaysWhatTheUserMustDo) {
    auto& settingsRef = makeSettings();
    settingsRef.setSelectedModel(GetParam().model);
    // The arrangement must come before configure, because configure starts the load that reads
    // these settings and files.
    GetParam().arrange(*this);
    auto& state = makeState();
    state.configure(settingsRef);
    // Waits until the state has left both the initial status and any loading phase, so the
    // comparison sees the final outcome.
    runUntil([&] { return state.status().kind() != Kind::starting && !isLoading(state.status()); });
    EXPECT_EQ(state.status(), GetParam().status);
    // The status the controller falls back to must equal the outcome itself, including for errors
    // and download prompts.
    EXPECT_EQ(state.readyStatus(), GetParam().status);
    // Only a loaded model is named.
    EXPECT_EQ(state.modelName().isEmpty(), GetParam().status.kind() != Kind::ready);
    // Across the cases, only a transducer that ends ready or fails to load is marked downloaded.
    // Whisper loads from disk never add the id.
    EXPECT_EQ(settingsRef.downloadedModelIds().contains(GetParam().model),
              GetParam().markedDownloaded);
}

// Transducer cases differ in the scripted file state; Whisper cases differ in the cached path, a
// hand-placed folder and the load error. A Whisper load error leads to a download prompt, while a
// transducer load error becomes an error status.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, LoadFromDisk,
    ::testing::Values(
        DiskCase{"transducerPresent", parakeetV3, [](Models&) {}, AppStatus::ready(parakeetV3Name),
                 true},
        DiskCase{"transducerAbsent", parakeetV3,
                 [](Models& t) { t.modelFiles().setScript({.complete = false}); },
                 AppStatus::needsModelDownload(parakeetV3Name), false},
        DiskCase{"transducerPartialIsRepaired", parakeetV3,
                 [](Models& t) { t.modelFiles().setScript({.complete = false, .partial = true}); },
                 AppStatus::ready(parakeetV3Name), true},
        DiskCase{"transducerDownloadedBeforeIsRepaired", parakeetV3,
                 [](Models& t) {
                     // Incomplete files combined with an earlier downloaded mark still end ready
                     // and stay marked, the same as the partial case.
                     t.modelFiles().setScript({.complete = false});
                     t.settings->markModelDownloaded(parakeetV3);
                 },
                 AppStatus::ready(parakeetV3Name), true},
        DiskCase{
            "transducerLoadFails", parakeetV3,
            [](Models& t) { t.modelFiles().setScript({.loadError = QStringLiteral("bad file")}); },
            AppStatus::error(QStringLiteral("Failed to load ") + parakeetV3Name +
                             QStringLiteral(": bad file")),
            true},
        DiskCase{"whisperCached", whisperTurbo,
                 [](Models& t) {
                     // A cached path pointing at an existing folder is enough to load without a
                     // download.
                     t.settings->setCachedPath(whisperTurbo, t.whisperFolder(whisperTurbo));
                 },
                 AppStatus::ready(whisperTurboName), false},
        DiskCase{"whisperFolderGone", whisperTurbo,
                 [](Models& t) {
                     const QString folder = t.whisperFolder(whisperTurbo);
                     t.settings->setCachedPath(whisperTurbo, folder);
                     // The settings still name the folder, but it is gone from disk by the time
                     // configure runs.
                     QDir(folder).removeRecursively();
                 },
                 AppStatus::needsModelDownload(whisperTurboName), false},
        DiskCase{"whisperPlacedByHand", whisperTurbo,
                 [](Models& t) { t.handPlacedWhisperModel = t.whisperFolder(whisperTurbo); },
                 AppStatus::ready(whisperTurboName), false},
        DiskCase{"whisperPlacedByHandFailsItsCheck", whisperTurbo,
                 [](Models& t) {
                     // No cached path here; the model is only present in the hand-placed folder.
                     t.handPlacedWhisperModel = t.whisperFolder(whisperTurbo);
                     // A hand-placed model that fails to load offers a download instead of
                     // reporting the load error.
                     t.whisperLoadError = QStringLiteral("not a model");
                 },
                 AppStatus::needsModelDownload(whisperTurboName), false},
        DiskCase{"whisperLoadFails", whisperTurbo,
                 [](Models& t) {
                     t.settings->setCachedPath(whisperTurbo, t.whisperFolder(whisperTurbo));
                     // Even with a cached path, a failing Whisper load ends in the download
                     // prompt, not an error.
                     t.whisperLoadError = QStringLiteral("not a model");
                 },
                 AppStatus::needsModelDownload(whisperTurboName), false},
        DiskCase{"unknownModel", QStringLiteral("no-such-model"), [](Models&) {},
                 AppStatus::error(QStringLiteral("Unknown model")), false}),
    [](const auto& info) { return std::string(info.param.name); });

// A settings file whose model id the catalogue does not know (hand-edited, damaged): the start
// offers the default model, and Download fetches and loads it. A known id is the control.
struct StoredIdCase {
    // Label for the generated test name.
    const char* name;
    QString stored; // the value under "selectedModel"
    // The display name expected both in the download prompt and in the final ready status.
    QString offered;
    // The single call-log entry the download must produce.
    const char* downloaded;
};

class StoredModelId : public Models, public ::testing::WithParamInterface<StoredIdCase> {};

TEST_P(StoredModelId, AnIdTheCatalogueDoesNotKnowOffersTheDefaultModel) {
    // Writes the settings file by hand, so the stored id reaches the controller exactly as given,
    // even when it is empty or 1 MiB long.
    QDir().mkpath(configHome.path() + QStringLiteral("/Parlino"));
    QFile file(configHome.path() + QStringLiteral("/Parlino/Parlino.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // For the empty case the written line is just the key with no value after the equals sign.
    file.write("[General]\nselectedModel=" + GetParam().stored.toUtf8() + "\n");
    file.close();
    // Files are absent, so whichever model is offered has to be downloaded.
    modelFiles().setScript({.complete = false});
    auto& state = makeWaitingForDownload();
    EXPECT_EQ(state.status(), AppStatus::needsModelDownload(GetParam().offered));

    // Acting on the prompt must fetch the offered model, not the stored id.
    state.loadSelectedModel();
    runUntil([&] {
        return state.status().kind() != Kind::needsModelDownload && !isLoading(state.status());
    });
    EXPECT_EQ(state.status(), AppStatus::ready(GetParam().offered));
    // Exactly one download happens, and it is for the offered model.
    EXPECT_THAT(callsOf({"models.download"}), ElementsAre(GetParam().downloaded));
}

// Three unusable stored ids (path-like, 1 MiB, empty) all fall back to the v3 model. A known v2 id
// is kept and downloaded as v2.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredModelId,
    ::testing::Values(StoredIdCase{"pathLike", QStringLiteral("../../../../etc/passwd"),
                                   parakeetV3Name, "models.download v3"},
                      StoredIdCase{"huge", QStringLiteral("x").repeated(1024 * 1024),
                                   parakeetV3Name, "models.download v3"},
                      StoredIdCase{"empty", QString(), parakeetV3Name, "models.download v3"},
                      StoredIdCase{"knownIdIsKept", parakeetV2,
                                   QStringLiteral("Parakeet v2 - English"), "models.download v2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Finding a cached Whisper folder gone must also remove its path from the settings, not just
// prompt for a download.
TEST_F(Models, AVanishedWhisperFolderIsForgotten) {
    auto& settingsRef = makeSettings();
    const QString folder = whisperFolder(whisperTurbo);
    settingsRef.setCachedPath(whisperTurbo, folder);
    settingsRef.setSelectedModel(whisperTurbo);
    QDir(folder).removeRecursively();
    makeState().configure(settingsRef);
    runUntil([&] { return state->status().kind() == Kind::needsModelDownload; });
    EXPECT_FALSE(settingsRef.cachedModelPaths().contains(whisperTurbo));
}

TEST_F(Models, TheTransducerPhasesShowSimulatedThenReportedProgress) {
    auto& settingsRef = makeSettings();
    // A 1200 ms download on the fake clock gives the simulated percentages time to appear before
    // real progress is reported.
    models->setScript({.complete = false, .downloadTime = 1200ms, .downloadClock = &clock});
    auto& state = makeWaitingForDownload();
    // Attached after the prompt, so the first recorded line is the download's own first line.
    recordLines(state);
    state.loadSelectedModel();
    runUntil([&] { return state.status().kind() == Kind::ready; });
    const QString name = parakeetV3Name;
    // The 4% and 8% steps come from the simulated phase, and 70% onward from reported progress.
    // Finalizing always comes before ready.
    EXPECT_THAT(lines,
                ElementsAre("Downloading " + name + "...", "Downloading " + name + "... 4%",
                            "Downloading " + name + "... 8%", "Downloading " + name + "... 70%",
                            "Downloading " + name + "... 75%", "Downloading " + name + "... 90%",
                            "Finalizing " + name + "...", "Ready to transcribe"));
    // A successful transducer download also marks the model as downloaded.
    EXPECT_TRUE(settingsRef.downloadedModelIds().contains(parakeetV3));
}

TEST_F(Models, AFailedDownloadAfterSimulatedProgressStaysAnErrorAndNeverClaimsReady) {
    // Same timing as the progress test, but the download fails after the simulated progress has
    // begun.
    models->setScript({.complete = false,
                       .downloadError = QStringLiteral("The hub refused the download"),
                       .downloadTime = 1200ms,
                       .downloadClock = &clock});
    auto& state = makeWaitingForDownload();
    state.loadSelectedModel();
    runUntil([&] { return state.status().kind() == Kind::error; });
    const auto failed = AppStatus::error(QStringLiteral("The hub refused the download"));
    EXPECT_EQ(state.status(), failed);
    // Ten more seconds of fake time must not turn the error into ready.
    advance(10s);
    EXPECT_EQ(state.status(), failed);
    EXPECT_TRUE(state.modelName().isEmpty());
    // A transient status returns to what the user must do, not to "Ready".
    auto shown =
        AppStateTestAccess::showTransientStatus(state, AppStatus::plain(Kind::cancelled), 1s);
    // Once the 1 s transient status expires, the state returns to the error rather than to a ready
    // line.
    advance(1s);
    EXPECT_EQ(state.status(), failed);
}

TEST_F(Models, AWhisperDownloadReportsItsPercentagesThenLoadsAndIsRemembered) {
    auto& settingsRef = makeSettings();
    settingsRef.setSelectedModel(whisperTurbo);
    // 0.42 is shown as 42%. 0.999 is shown as 99%, not 100%, so the percentage is truncated rather
    // than rounded.
    downloadFractions = {0.42, 0.999};
    auto& state = makeWaitingForDownload();
    recordLines(state);
    state.loadSelectedModel();
    runUntil([&] { return state.status().kind() == Kind::ready; });
    const QString name = whisperTurboName;
    EXPECT_THAT(lines, ElementsAre("Downloading " + name + "...", "Downloading " + name + "... 42%",
                                   "Downloading " + name + "... 99%", "Finalizing " + name + "...",
                                   "Ready to transcribe"));
    // A Whisper download records both the folder path and the downloaded id, unlike a load from
    // disk, which records neither.
    EXPECT_TRUE(settingsRef.cachedModelPaths().contains(whisperTurbo));
    EXPECT_TRUE(settingsRef.downloadedModelIds().contains(whisperTurbo));
    EXPECT_EQ(state.modelName(), name);
}

TEST_F(Models, FreedMemoryGoesBackOnlyOnceALoadHasEndedInReady) {
    auto& settingsRef = makeSettings();
    settingsRef.setSelectedModel(whisperTurbo);
    // Eight fractions one second apart keep the load busy for about eight seconds of fake time.
    downloadFractions = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}; // a second apart
    auto& state = makeWaitingForDownload();
    // A full idle delay passes while the download prompt is shown, and no release may happen from
    // it.
    advance(AppState::idleMemoryReleaseDelay); // waiting for the user is no idle period either
    state.loadSelectedModel();
    runUntil([&] { return state.status().kind() == Kind::ready; });
    // Nothing is released during the download or the load either.
    EXPECT_THAT(callsOf({"memory"}), IsEmpty());
    advance(AppState::idleMemoryReleaseDelay);
    // Exactly one release, and only once the idle delay has passed after ready.
    EXPECT_THAT(callsOf({"memory"}), ElementsAre("memory.release"));
}

TEST_F(Models, AFailedWhisperDownloadEndsInTheErrorNeverReady) {
    auto& settingsRef = makeSettings();
    settingsRef.setSelectedModel(whisperTurbo);
    downloadFractions = {0.3};
    downloadError = QStringLiteral("Connection refused");
    // The fixture's configure loads from disk first, so the later failure replaces a ready state.
    auto& state = makeConfigured(whisperTurbo); // loads from disk first: ready
    // With the folder removed, the reload has to download, and that download is scripted to fail.
    QDir(whisperFolder(whisperTurbo)).removeRecursively();
    state.loadSelectedModel();
    runUntil([&] { return state.status().kind() == Kind::error; });
    EXPECT_EQ(state.status(), AppStatus::error(QStringLiteral("Connection refused")));
    EXPECT_TRUE(state.modelName().isEmpty());
    // After the failure, the fallback status is the error, not the earlier ready.
    EXPECT_EQ(state.readyStatus(), state.status());
}

TEST_F(Models, ANewerLoadSupersedesAnOlderOneWhichNeverDownloadsAlongsideOrShowsLate) {
    auto& settingsRef = makeSettings();
    settingsRef.setSelectedModel(whisperTurbo);
    downloadFractions = {0.2, 0.6};
    auto& state = makeWaitingForDownload();
    state.loadSelectedModel();
    // Half a second into the turbo download, before its fractions are all reported.
    advance(500ms); // the turbo download runs
    // Recording starts only now, so any turbo line seen below must have come after the newer load
    // began.
    recordLines(state);
    settingsRef.setSelectedModel(whisperLarge);
    state.loadSelectedModel();
    runUntil([&] { return state.status() == AppStatus::ready(whisperLargeName); });

    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("Turbo"))) << line.toStdString();
    // The turbo download finishes before the large one starts, and only the large model is loaded.
    // The two downloads never overlap, and the superseded download is never loaded.
    EXPECT_THAT(
        callsOf({"download", "whisper.load"}),
        ElementsAre("download openai_whisper-large-v3_turbo",
                    "downloaded openai_whisper-large-v3_turbo", "download openai_whisper-large-v3",
                    "downloaded openai_whisper-large-v3", "whisper.load openai_whisper-large-v3"));
    EXPECT_EQ(state.modelName(), whisperLargeName);
}

// --- Language normalisation ------------------------------------------------------------------

struct LanguageCase {
    const char* name;
    QString model;
    // The preferred language stored before configure.
    QString before;
    // The preferred language the settings must hold after the model has loaded.
    QString after;
};

class LanguageNormalisation : public Models, public ::testing::WithParamInterface<LanguageCase> {};

// An English-only model forces "en". Multilingual models keep a language they support and clear
// one they do not.
TEST_P(LanguageNormalisation, KeepsThePreferredLanguageOneTheModelOffers) {
    auto& settingsRef = makeSettings();
    settingsRef.setPreferredLanguage(GetParam().before);
    makeConfigured(GetParam().model);
    EXPECT_EQ(settingsRef.preferredLanguage(), GetParam().after);
}

// v2 forces "en" from both "de" and the empty value. v3 keeps "de" but clears "ja". Whisper keeps
// "ja" but clears "xx".
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageNormalisation,
    ::testing::Values(LanguageCase{"englishOnlyFromGerman", parakeetV2, "de", "en"},
                      LanguageCase{"englishOnlyFromAuto", parakeetV2, "", "en"},
                      LanguageCase{"multilingualKeepsGerman", parakeetV3, "de", "de"},
                      LanguageCase{"multilingualClearsJapanese", parakeetV3, "ja", ""},
                      LanguageCase{"whisperKeepsJapanese", whisperTurbo, "ja", "ja"},
                      LanguageCase{"whisperClearsUnknown", whisperTurbo, "xx", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
