/*
 * Checks the overlay's view model against a real AppState built on fakes and a fake clock. The
 * tests cover the elapsed timer counted from the card's creation, bar heights taken from the
 * state's audio levels, the presentation following the status, the live-text line and the height
 * it adds, cancelling through the state, and a card that outlives its state. Each test starts in
 * the recording status with recording set, and the card measures text at one unit per character.
 */
#include "ui/RecordingOverlayViewModel.h"

#include "control/AppState.h"
#include "control/HotkeyManager.h"
#include "fakes/FakeDeliveryPlatform.h"
#include "fakes/FakeHotkeyBackend.h"
#include "unit/control/AppStateTestAccess.h"
#include "unit/speech/EngineTestFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using parlino::AppState;
using parlino::AppStateTestAccess;
using parlino::AppStatus;
using parlino::RecordingOverlayViewModel;

namespace {

// The controller on fakes, recording, and a card built for it on the fake clock.
class RecordingOverlayViewModelTest : public parlino::testing::EngineTest {
protected:
    RecordingOverlayViewModelTest() {
        // Sets the config home to a temporary directory before the state is built, so the state
        // sees that directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
        state = std::make_unique<AppState>(AppState::Components{
            .transcriptionEngine = engine,
            .hotkeyManager = std::make_unique<parlino::HotkeyManager>(
                std::make_unique<parlino::testing::FakeHotkeyBackend>()),
            .deliveryPlatform = std::make_unique<parlino::testing::FakeDeliveryPlatform>(calls),
            .clock = &clock});
        // The status and the recording flag are set directly, with no real recording started.
        AppStateTestAccess::setStatus(*state, AppStatus::plain(AppStatus::Kind::recording));
        AppStateTestAccess::setRecording(*state, true, false);
        // One pixel per character: the live line holds its texts whole.
        card = std::make_unique<RecordingOverlayViewModel>(
            *state, clock, [](const QString& text) { return double(text.size()); });
    }
    // Destroys the card before the state, the reverse of how they were built.
    ~RecordingOverlayViewModelTest() override {
        card.reset();
        state.reset();
    }

    QTemporaryDir configHome;
    std::unique_ptr<AppState> state;
    std::unique_ptr<RecordingOverlayViewModel> card;
};

TEST_F(RecordingOverlayViewModelTest, TheTimerCountsWholeSecondsFromWhenTheCardWasBuilt) {
    // The card starts at 0:00 at the moment it is built.
    EXPECT_EQ(card->elapsedText(), QStringLiteral("0:00"));
    struct Step {
        std::chrono::milliseconds advanceBy;
        const char* text;
    };
    // Cumulative: 0.999 s, 9 s, 74.999 s, 75 s, 600 s.
    for (const Step step : {Step{999ms, "0:00"}, Step{8001ms, "0:09"}, Step{65'999ms, "1:14"},
                            Step{1ms, "1:15"}, Step{525s, "10:00"}}) {
        // Moves the fake clock; the card reads whole seconds since it was built.
        advance(step.advanceBy);
        EXPECT_EQ(card->elapsedText(), QString::fromLatin1(step.text));
    }
}

// The card's ticking timer is the clock's one sleeper, and destroying the card and settling
// removes it.
TEST_F(RecordingOverlayViewModelTest, TheTimerStopsTickingWhenTheCardGoes) {
    advance(1s);
    EXPECT_EQ(clock.sleeperCount(), 1);
    card.reset();
    settle();
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST_F(RecordingOverlayViewModelTest, BarsFollowTheControllersLevels) {
    // With no levels, all 30 bars sit at the 4-pixel minimum.
    EXPECT_EQ(card->levelBarHeights(), QList<double>(30, 4.0));
    QSignalSpy changed(card.get(), &RecordingOverlayViewModel::levelBarHeightsChanged);
    QList<float> levels(12, 0.5f);
    levels.last() = 1.0f;
    AppStateTestAccess::setAudioLevels(*state, levels);
    // One signal for one level update.
    EXPECT_EQ(changed.count(), 1);
    const QList<double> heights = card->levelBarHeights();
    ASSERT_EQ(heights.size(), 30);
    EXPECT_EQ(heights[17], 4.0);
    // Bars 18 to 28 take 0.5 × 48 = 24, bar 29 takes the 1.0 level as 48, and bar 17 gets no
    // level.
    EXPECT_EQ(heights[18], 24.0);
    EXPECT_EQ(heights[29], 48.0);
}

TEST_F(RecordingOverlayViewModelTest, TheCardFollowsTheStatus) {
    EXPECT_EQ(card->title(), QStringLiteral("Listening"));
    EXPECT_TRUE(card->showsTimerAndCancel());
    EXPECT_TRUE(card->showsLevelMeter());
    EXPECT_TRUE(card->iconPulses());

    QSignalSpy changed(card.get(), &RecordingOverlayViewModel::presentationChanged);
    AppStateTestAccess::setStatus(*state, AppStatus::plain(AppStatus::Kind::refining));
    // One presentationChanged for one status change.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(card->iconName(), QStringLiteral("sparkles"));
    EXPECT_EQ(card->title(), QStringLiteral("Polishing"));
    EXPECT_FALSE(card->showsTimerAndCancel());
    EXPECT_TRUE(card->showsUseLocal());
    EXPECT_FALSE(card->showsLevelMeter());

    AppStateTestAccess::setStatus(*state, AppStatus::plain(AppStatus::Kind::finishing));
    EXPECT_EQ(card->iconName(), QStringLiteral("magnifier"));
    EXPECT_FALSE(card->showsUseLocal());
    EXPECT_EQ(card->lowerText(), QStringLiteral("Transcribing securely on this computer"));
}

TEST_F(RecordingOverlayViewModelTest, LiveTextAddsALineWhileRecording) {
    EXPECT_FALSE(card->showsLiveText());
    EXPECT_EQ(card->cardHeight(), 112);
    AppStateTestAccess::setLiveText(*state, QStringLiteral("<b>hello</b> world"));
    EXPECT_TRUE(card->showsLiveText());
    // The text is passed on as given, tags included, with no stripping.
    EXPECT_EQ(card->liveText(), QStringLiteral("<b>hello</b> world"));
    // The live-text line adds 22 to the 112-high card.
    EXPECT_EQ(card->cardHeight(), 134);
    // A long transcript: the line keeps its newest whole words.
    QStringList words;
    for (int i = 1; i <= 80; ++i)
        words.append(QStringLiteral("word%1").arg(i));
    AppStateTestAccess::setLiveText(*state, words.join(QLatin1Char(' ')));
    EXPECT_TRUE(card->liveText().startsWith(QStringLiteral("\u2026word")));
    EXPECT_TRUE(card->liveText().endsWith(QStringLiteral(" word80")));
    EXPECT_LE(card->liveText().size(), 348);
    // Leaving the recording status hides the line and shrinks the card back.
    AppStateTestAccess::setStatus(*state, AppStatus::plain(AppStatus::Kind::finishing));
    EXPECT_FALSE(card->showsLiveText());
    EXPECT_EQ(card->cardHeight(), 112);
}

TEST_F(RecordingOverlayViewModelTest, CancelStopsTheRecordingThroughTheController) {
    card->cancelRecording();
    settle();
    // Cancelling sets the cancelled status through the state.
    EXPECT_EQ(state->statusKind(), AppStatus::Kind::cancelled);
    advance(1s);
    // A second later on the fake clock, the state no longer records.
    EXPECT_FALSE(state->isRecording());
    // Pressed again with nothing recording: nothing happens.
    card->cancelRecording();
    settle();
    EXPECT_EQ(clock.sleeperCount(), 1); // only the card's timer
}

// After the state is destroyed the card keeps its last title, and calling its actions is expected
// to run without failing.
TEST_F(RecordingOverlayViewModelTest, ACardThatOutlivesTheControllerKeepsItsLastState) {
    AppStateTestAccess::setStatus(*state, AppStatus::plain(AppStatus::Kind::finishing));
    state.reset();
    EXPECT_EQ(card->title(), QStringLiteral("Finalizing"));
    card->cancelRecording();
    card->useLocalText();
    settle();
}

} // namespace
