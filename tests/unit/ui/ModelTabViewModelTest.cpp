// The Model tab: choosing a model (and the refusal during a recording), the status card by
// status, and "Download and Activate".
#include "ui/ModelTabViewModel.h"

#include "ui/SettingsViewModel.h"
#include "unit/ui/SettingsViewModelSupport.h"

#include <gmock/gmock.h>

using parlino::AppStateTestAccess;
using parlino::AppStatus;
using parlino::ModelTabViewModel;
using parlino::SettingsViewModel;
using testing::ElementsAre;
using Kind = parlino::AppStatus::Kind;

namespace {

// Builds a SettingsViewModel next to the tab, so the tab's after-choice callback can run the
// general view model's language normalisation; both share the fixture's state, settings and
// recorded operations.
class ModelTabViewModelTest : public parlino::testing::SettingsTest {
protected:
    ModelTabViewModelTest() {
        general = std::make_unique<SettingsViewModel>(*state, *settings, recordingOperations(),
                                                      QString());
        // The callback captures this and reaches general, so general must already exist and must
        // outlive the tab.
        tab = std::make_unique<ModelTabViewModel>(*state, *settings, recordingOperations(), [this] {
            general->normalizeLanguageForSelectedModel();
        });
    }
    // The tab goes first because its callback still points at general.
    ~ModelTabViewModelTest() override {
        tab.reset();
        general.reset();
    }

    std::unique_ptr<SettingsViewModel> general;
    std::unique_ptr<ModelTabViewModel> tab;
};

TEST_F(ModelTabViewModelTest, ChoosingAModelStoresItNormalisesTheLanguageThenLoadsIt) {
    settings->setSelectedModel(QStringLiteral("parakeet-tdt-v3"));
    settings->setPreferredLanguage(QStringLiteral("de"));
    // Index 1 is the English-only Parakeet and index 2 a Whisper model; the badge says whether a
    // model is batch or live.
    ASSERT_EQ(tab->modelOptions().size(), 4);
    EXPECT_EQ(tab->modelOptions().at(1).toMap().value("badge"), QStringLiteral("Batch"));
    EXPECT_EQ(tab->modelOptions().at(2).toMap().value("badge"), QStringLiteral("Live"));

    // The v2 model offers English only, so the stored "de" is replaced by "en" straight away,
    // before any load.
    EXPECT_TRUE(tab->chooseModel(1)); // Parakeet v2 - English
    EXPECT_EQ(settings->selectedModel(), QStringLiteral("parakeet-tdt-v2"));
    EXPECT_EQ(settings->preferredLanguage(), QStringLiteral("en"));
    EXPECT_TRUE(operationLog.isEmpty()) << "the load starts on a later turn";
    // Running the pending turn is what queues the single load.
    settle();
    EXPECT_THAT(operationLog, ElementsAre("loadModel"));
    // Acknowledgments show for the Parakeet model and not for the Whisper one chosen next.
    EXPECT_TRUE(tab->showsAcknowledgments());

    EXPECT_TRUE(tab->chooseModel(2)); // a Whisper model keeps "en"
    settle();
    EXPECT_EQ(settings->preferredLanguage(), QStringLiteral("en"));
    EXPECT_EQ(tab->modelIndex(), 2);
    EXPECT_EQ(tab->modeCaption(), QStringLiteral("Live mode: words appear as you speak."));
    EXPECT_FALSE(tab->showsAcknowledgments());
    EXPECT_THAT(operationLog, ElementsAre("loadModel", "loadModel"));

    // The model already selected: nothing to load.
    EXPECT_TRUE(tab->chooseModel(2));
    settle();
    // Still two loads: choosing the current model returns true yet queues nothing.
    EXPECT_EQ(operationLog.size(), 2);
}

// While recording, the picker is disabled, the refusal text is set and a choice changes nothing.
TEST_F(ModelTabViewModelTest, AChoiceDuringARecordingIsRefusedWithItsMessage) {
    settings->setSelectedModel(QStringLiteral("parakeet-tdt-v3"));
    setRecording(true);
    EXPECT_FALSE(tab->modelPickerEnabled());
    EXPECT_FALSE(tab->choiceRefusal().isEmpty());
    // Refused: the call returns false, the selection stays v3 and no operation is queued.
    EXPECT_FALSE(tab->chooseModel(3));
    settle();
    EXPECT_EQ(settings->selectedModel(), QStringLiteral("parakeet-tdt-v3"));
    EXPECT_TRUE(operationLog.isEmpty());
    // The status card keeps showing the recording status during the refusal.
    EXPECT_EQ(tab->statusText(), AppStatus::plain(Kind::recording).displayText());

    // Ending the recording re-enables the picker and clears the refusal with no further call.
    setRecording(false);
    EXPECT_TRUE(tab->modelPickerEnabled());
    EXPECT_TRUE(tab->choiceRefusal().isEmpty());
}

TEST_F(ModelTabViewModelTest, StatusCardByStatus) {
    struct Case {
        const char* what;
        AppStatus status;
        bool progress;
        bool indeterminate;
        double value;
        bool button;
        bool tinted;
    };
    // Progress at 0.0 reads as indeterminate with value 0, while 0.5 gives a determinate bar at
    // 0.5; only needs-download and error show the button.
    const Case cases[] = {
        {"needs download", AppStatus::needsModelDownload("Whisper Large v3 - Live"), false, false,
         0, true, true},
        {"downloading half", AppStatus::downloading("Whisper", 0.5), true, false, 0.5, false,
         false},
        {"downloading, no progress yet", AppStatus::downloading("Whisper", 0.0), true, true, 0,
         false, false},
        {"error", AppStatus::error("disk full"), false, false, 0, true, false},
        {"ready", AppStatus::ready("Whisper"), false, false, 0, false, false},
        {"recording", AppStatus::plain(Kind::recording), false, false, 0, false, false},
        {"loading", AppStatus::loadingModel("Whisper"), false, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppStateTestAccess::setStatus(*state, c.status);
        EXPECT_EQ(tab->statusText(), c.status.displayText());
        EXPECT_EQ(tab->showsProgress(), c.progress);
        EXPECT_EQ(tab->progressIndeterminate(), c.indeterminate);
        EXPECT_DOUBLE_EQ(tab->progressValue(), c.value);
        EXPECT_EQ(tab->showsDownloadButton(), c.button);
        // Tint is checked only where the button shows: needs-download tints it, an error leaves it
        // plain.
        if (c.button)
            EXPECT_EQ(tab->downloadButtonTinted(), c.tinted);
    }
}

// Ready shows no download button, so the call does nothing; an error shows it, so the same call
// loads the selected model once.
TEST_F(ModelTabViewModelTest, DownloadAndActivateRunsOnlyWhileTheButtonShows) {
    AppStateTestAccess::setStatus(*state, AppStatus::ready("Whisper"));
    tab->downloadAndActivate();
    settle();
    EXPECT_TRUE(operationLog.isEmpty());
    AppStateTestAccess::setStatus(*state, AppStatus::error("checksum mismatch"));
    tab->downloadAndActivate();
    settle();
    EXPECT_THAT(operationLog, ElementsAre("loadSelectedModel"));
}

// An id no table knows has no index (-1), no mode caption and no acknowledgments.
TEST_F(ModelTabViewModelTest, AnUnknownSelectedModelShowsNoCaptionNoRowAndNoAttribution) {
    settings->setSelectedModel(QStringLiteral("no-such-model"));
    EXPECT_EQ(tab->modelIndex(), -1);
    EXPECT_EQ(tab->modeCaption(), QString());
    EXPECT_FALSE(tab->showsAcknowledgments());
}

} // namespace
