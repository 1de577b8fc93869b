// The tray panel on the test display with the controller on fakes: which sections show in which
// state, their texts and colours, the buttons' calls, the history's copy mark, and the window's
// placement and focus behaviour.
#include "control/AppSettings.h"
#include "integration/x11/XKeyHarness.h"
#include "support/WaitFor.h"
#include "ui/BrandInfo.h"
#include "ui/MenuBarPanelRules.h"
#include "ui/panel/PanelTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>

#include <set>

#include <X11/keysym.h>

using namespace std::chrono_literals;
using parlino::AppStateTestAccess;
using parlino::AppStatus;
using parlino::HotkeyGrabResult;
using parlino::MenuBarPanel;
using parlino::testing::findItem;
using parlino::testing::findItems;
using parlino::testing::waitUntil;
using Kind = parlino::AppStatus::Kind;

namespace {

// The sections and controls whose presence depends on the state.
const char* const conditionalItems[] = {
    "keyboardCard", "microphoneCard", "noInputCard",      "recordingCard", "cloudNotice",
    "historyCard",  "statusSpinner",  "downloadProgress", "modelButton",
};

class MenuBarPanelTest : public parlino::testing::PanelTest {
protected:
    // Every helper below goes through root(), so each test must first set panel through
    // makePanel(); until then panel is null and these helpers cannot be used.
    QQuickItem* root() const { return panel->window()->rootObject(); }
    QQuickItem* item(const char* name) const { return findItem(root(), QString::fromLatin1(name)); }
    // A missing item yields an invalid QVariant, which reads as an empty string, false or zero, so
    // an expected empty text passes both when the item has no text and when it is absent.
    QVariant property(const char* name, const char* property) const {
        QQuickItem* found = item(name);
        return found ? found->property(property) : QVariant();
    }
    // The names from conditionalItems that exist and are visible now. QQuickItem::isVisible also
    // turns false when a parent is hidden, so a control inside a hidden card counts as not shown,
    // and an item that is not found counts as not shown.
    std::set<std::string> shownConditionalItems() const {
        std::set<std::string> shown;
        for (const char* name : conditionalItems) {
            QQuickItem* found = item(name);
            if (found && found->isVisible())
                shown.insert(name);
        }
        return shown;
    }
    // Polls for up to two seconds because an opened panel fades cards in and out rather than
    // switching them at once. On a timeout it lists every item still shown with its opacity and
    // its "shown" property, which tells a card that is still fading out from one the state still
    // asks for.
    bool settlesTo(const std::set<std::string>& expected) {
        const bool settled = waitUntil([&] { return shownConditionalItems() == expected; }, 2s);
        if (!settled)
            for (const std::string& name : shownConditionalItems())
                ADD_FAILURE() << "still shown: " << name << " opacity "
                              << item(name.c_str())->opacity() << " shown "
                              << item(name.c_str())->property("shown").toBool();
        return settled;
    }

    // Opens the panel as a click on a 24-pixel tray icon at (600, 0) would. A waitUntil whose
    // condition is never true runs events for the whole timeout, so the fixed 300 ms lets the
    // fade-in end before anything is measured or clicked.
    void openPanel() {
        panel->open(QRect(600, 0, 24, 24));
        ASSERT_TRUE(waitUntil([&] { return panel->window()->isExposed(); }));
        waitUntil([] { return false; }, 300ms); // the fade-in ends
    }
    // A click at the middle of the item, through the window.
    void click(QQuickItem* target) {
        // The click goes to the window at the item's centre in scene coordinates, so the item must
        // exist and be visible, and nothing may cover it; settle() afterwards lets the call and
        // the bindings it changes run before the test checks them.
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible()) << target->objectName().toStdString();
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(panel->window(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    void click(const char* name) { click(item(name)); }

    // Assigning a new panel destroys the previous one, which lets one test build a fresh panel for
    // each case.
    std::unique_ptr<MenuBarPanel> panel;
};

// A fresh panel is made for each case after the status and the recording flag are set, so the
// panel starts in its final state with nothing fading and the sets can be compared at once,
// without settlesTo.
TEST_F(MenuBarPanelTest, EachStateShowsItsSectionsDotSpinnerProgressAndButton) {
    struct Case {
        const char* what;
        AppStatus status;
        bool isRecording;
        const char* statusText;
        parlino::panel::StatusColor dot;
        std::set<std::string> shown;
        const char* modelButton;
    };
    using C = parlino::panel::StatusColor;
    // The recording flag can decide the section for the same status kind: an error while not
    // recording offers "Retry Model Load", but "transcription error", also an error and recording,
    // shows the recording card with no model button. A download at 0.0 gets no percentage, while
    // 0.42 reads "42%".
    const Case cases[] = {
        {"ready", AppStatus::ready("Whisper"), false, "Ready to transcribe", C::green, {}, ""},
        {"needs download",
         AppStatus::needsModelDownload("Parakeet TDT v3"),
         false,
         "Ready to download Parakeet TDT v3",
         C::yellow,
         {"modelButton"},
         "Download Model"},
        {"download without progress",
         AppStatus::downloading("Whisper", 0.0),
         false,
         "Downloading Whisper...",
         C::yellow,
         {"statusSpinner", "downloadProgress"},
         ""},
        {"download at 42 %",
         AppStatus::downloading("Whisper", 0.42),
         false,
         "Downloading Whisper... 42%",
         C::yellow,
         {"statusSpinner", "downloadProgress"},
         ""},
        {"loading",
         AppStatus::loadingModel("Whisper"),
         false,
         "Finalizing Whisper...",
         C::yellow,
         {"statusSpinner"},
         ""},
        {"starting", AppStatus(), false, "Preparing Parlino...", C::yellow, {"statusSpinner"}, ""},
        {"load error",
         AppStatus::error("disk full"),
         false,
         "Error: disk full",
         C::red,
         {"modelButton"},
         "Retry Model Load"},
        {"transcription error",
         AppStatus::error("decoder failed"),
         true,
         "Error: decoder failed",
         C::red,
         {"recordingCard"},
         ""},
        {"keyboard access",
         AppStatus::plain(Kind::needsAccessibility),
         false,
         "Keyboard access is required",
         C::red,
         {"keyboardCard"},
         ""},
        {"microphone denied",
         AppStatus::plain(Kind::needsMicrophone),
         false,
         "Microphone access is denied",
         C::red,
         {"microphoneCard"},
         ""},
        {"no microphone",
         AppStatus::plain(Kind::noInputDevice),
         false,
         "No microphone found",
         C::red,
         {"noInputCard"},
         ""},
        {"recording",
         AppStatus::plain(Kind::recording),
         true,
         "Listening...",
         C::sky,
         {"recordingCard"},
         ""},
        {"finishing",
         AppStatus::plain(Kind::finishing),
         true,
         "Finalizing...",
         C::orange,
         {"recordingCard"},
         ""},
        {"refining",
         AppStatus::plain(Kind::refining),
         true,
         "Polishing...",
         C::orange,
         {"recordingCard", "statusSpinner"},
         ""},
        {"cancelled",
         AppStatus::plain(Kind::cancelled),
         true,
         "Recording cancelled",
         C::orange,
         {"recordingCard"},
         ""},
        {"no speech",
         AppStatus::plain(Kind::noSpeech),
         false,
         "No speech was detected",
         C::orange,
         {},
         ""},
        {"recovered",
         AppStatus::plain(Kind::recovered),
         false,
         "Recovered your last recording \u2014 copied to clipboard",
         C::green,
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppStateTestAccess::setStatus(*state, c.status);
        AppStateTestAccess::setRecording(*state, c.isRecording, false);
        panel = makePanel();
        ASSERT_NE(root(), nullptr);
        // An exact set: any conditional item shown that the case does not list also fails.
        EXPECT_EQ(shownConditionalItems(), c.shown);
        EXPECT_EQ(property("statusText", "text").toString(), QString::fromUtf8(c.statusText));
        EXPECT_EQ(property("statusDot", "color").value<QColor>(), parlino::panel::colorOf(c.dot));
        EXPECT_EQ(property("modelButton", "text").toString(), QString::fromLatin1(c.modelButton));
        // The subtitle and the logo's active look follow only the recording flag, so
        // "transcription error" still reads "Listening".
        EXPECT_EQ(property("headerSubtitle", "text").toString(),
                  c.isRecording ? "Listening" : "Transcribe on the go");
        EXPECT_EQ(property("logoMark", "isActive").toBool(), c.isRecording);
    }
}

// The same panel follows each status change. A fraction of 0.0 counts as no progress and makes the
// bar indeterminate; 0.42 makes it determinate with position 0.42. The last step waits through the
// fade of the spinner and the bar.
TEST_F(MenuBarPanelTest, TheProgressBarIsIndeterminateWithoutProgressAndFilledToItWithIt) {
    AppStateTestAccess::setStatus(*state, AppStatus::downloading("Whisper", 0.0));
    panel = makePanel();
    EXPECT_TRUE(property("downloadProgress", "indeterminate").toBool());

    AppStateTestAccess::setStatus(*state, AppStatus::downloading("Whisper", 0.42));
    EXPECT_FALSE(property("downloadProgress", "indeterminate").toBool());
    EXPECT_DOUBLE_EQ(property("downloadProgress", "position").toDouble(), 0.42);

    AppStateTestAccess::setStatus(*state, AppStatus::ready("Whisper"));
    EXPECT_TRUE(settlesTo({}));
}

// The panel is opened here, so changes animate and each step must wait in settlesTo. The cloud
// notice turns on once a message is set, even an empty one, and its text stays empty.
TEST_F(MenuBarPanelTest, CardsComeAndGoWithTheStatus) {
    AppStateTestAccess::setStatus(*state, AppStatus::ready("Whisper"));
    panel = makePanel();
    openPanel();
    AppStateTestAccess::setStatus(*state, AppStatus::plain(Kind::needsAccessibility));
    EXPECT_TRUE(settlesTo({"keyboardCard"}));
    AppStateTestAccess::setStatus(*state, AppStatus::plain(Kind::noInputDevice));
    EXPECT_TRUE(settlesTo({"noInputCard"}));
    AppStateTestAccess::setStatus(*state, AppStatus::plain(Kind::recording));
    AppStateTestAccess::setRecording(*state, true, false);
    EXPECT_TRUE(settlesTo({"recordingCard"}));
    AppStateTestAccess::showCloudCleanupMessage(*state, QString()); // an empty text still shows
    EXPECT_TRUE(settlesTo({"recordingCard", "cloudNotice"}));
    EXPECT_EQ(property("cloudNoticeText", "text").toString(), QString());
}

// The button's text changes with the status without a new panel; both "Download Model" and "Retry
// Model Load" call loadSelectedModel, so the count goes from 1 to 2.
TEST_F(MenuBarPanelTest, ModelButtonsRunTheLoad) {
    AppStateTestAccess::setStatus(*state, AppStatus::needsModelDownload("Whisper"));
    panel = makePanel();
    openPanel();
    click("modelButton");
    EXPECT_EQ(calls.loadSelectedModel, 1);

    AppStateTestAccess::setStatus(*state, AppStatus::error("broken file"));
    EXPECT_EQ(property("modelButton", "text").toString(), "Retry Model Load");
    click("modelButton");
    EXPECT_EQ(calls.loadSelectedModel, 2);
}

// grabResult is set before the click, so the permission request finds the shortcut taken and the
// card replaces its standing message. Leaving the state and coming back drops that answer and
// shows the standing text again.
TEST_F(MenuBarPanelTest, KeyboardAccessTriesAgainAndSaysWhenAnotherApplicationHoldsTheShortcut) {
    AppStateTestAccess::setStatus(*state, AppStatus::plain(Kind::needsAccessibility));
    panel = makePanel();
    openPanel();
    const QString standing = property("keyboardCardMessage", "text").toString();
    EXPECT_EQ(property("keyboardAccessButton", "text").toString(), "Get Keyboard Access");

    grabResult = HotkeyGrabResult::taken;
    click("keyboardAccessButton");
    EXPECT_EQ(calls.requestHotkeyPermissions, 1);
    EXPECT_THAT(property("keyboardCardMessage", "text").toString().toStdString(),
                ::testing::HasSubstr("Another application holds this shortcut"));

    // A later visit to the card starts with its standing text.
    AppStateTestAccess::setStatus(*state, AppStatus::ready("Whisper"));
    AppStateTestAccess::setStatus(*state, AppStatus::plain(Kind::needsAccessibility));
    EXPECT_EQ(property("keyboardCardMessage", "text").toString(), standing);
}

// For each of the two kinds, a panel built while no sound settings program is available hides the
// link; one built after it becomes available shows it. opened is reset per kind, so the expected
// count of 1 is for that kind's click alone.
TEST_F(MenuBarPanelTest, SoundSettingsLinksOpenTheProgramOrAreHiddenWithoutOne) {
    for (const Kind kind : {Kind::needsMicrophone, Kind::noInputDevice}) {
        SCOPED_TRACE(AppStatus::kindName(kind).toStdString());
        const char* link =
            kind == Kind::needsMicrophone ? "microphoneSettingsButton" : "noInputSettingsButton";
        AppStateTestAccess::setStatus(*state, AppStatus::plain(kind));

        soundSettings.available = false;
        panel = makePanel();
        EXPECT_FALSE(item(link)->isVisible());

        soundSettings.available = true;
        soundSettings.opened = 0;
        panel = makePanel();
        openPanel();
        EXPECT_EQ(property(link, "text").toString(), "Open Sound Settings");
        click(link);
        EXPECT_EQ(soundSettings.opened, 1);
    }
}

TEST_F(MenuBarPanelTest, RetryReadsTheMicrophonesAgain) {
    AppStateTestAccess::setStatus(*state, AppStatus::plain(Kind::noInputDevice));
    panel = makePanel();
    openPanel();
    click("retryMicrophoneButton");
    EXPECT_EQ(calls.refreshMicrophones, 1);
}

// settle() inside the condition keeps the cancel's work running between polls until the status
// turns to cancelled.
TEST_F(MenuBarPanelTest, ForceStopCancelsTheRecording) {
    AppStateTestAccess::setStatus(*state, AppStatus::plain(Kind::recording));
    AppStateTestAccess::setRecording(*state, true, false);
    panel = makePanel();
    openPanel();
    click("forceStopButton");
    EXPECT_TRUE(waitUntil([&] {
        settle();
        return state->statusKind() == Kind::cancelled;
    }));
}

// The close button clears the message in the controller itself, not only on screen, and the notice
// then fades out.
TEST_F(MenuBarPanelTest, TheCloseButtonDismissesTheCloudNotice) {
    AppStateTestAccess::setStatus(*state, AppStatus::ready("Whisper"));
    AppStateTestAccess::showCloudCleanupMessage(*state, QStringLiteral("AI Polish is unavailable"));
    panel = makePanel();
    openPanel();
    EXPECT_EQ(property("cloudNoticeText", "text").toString(), "AI Polish is unavailable");
    click("dismissCloudNoticeButton");
    EXPECT_FALSE(state->cloudCleanupMessage().has_value());
    EXPECT_TRUE(settlesTo({}));
}

// History shows the newest entry first: after "first", "second", "third", row 0 is "third" and row
// 2 is "first". Three rows have two visible dividers between them.
TEST_F(MenuBarPanelTest, HistoryRowsCopyTheirTextAndCarryTheCheckMarkForASecondAndAHalf) {
    for (const char* text : {"first", "second", "third"})
        state->addToHistory(QString::fromLatin1(text));
    AppStateTestAccess::setStatus(*state, AppStatus::ready("Whisper"));
    panel = makePanel();
    openPanel();
    const QList<QQuickItem*> rows = findItems(root(), QStringLiteral("historyRow"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->property("text").toString(), "third");
    // One divider fewer than rows.
    int dividers = 0;
    for (QQuickItem* divider : findItems(root(), QStringLiteral("historyDivider")))
        dividers += divider->isVisible() ? 1 : 0;
    EXPECT_EQ(dividers, 2);

    auto copiedRows = [&] {
        std::vector<int> copied;
        for (int row = 0; row < rows.size(); ++row)
            if (rows[row]->property("copied").toBool())
                copied.push_back(row);
        return copied;
    };

    click(rows[1]);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "second");
    EXPECT_THAT(copiedRows(), ::testing::ElementsAre(1));
    // The check mark replaces the copy symbol on that row.
    QQuickItem* check = findItem(rows[1], QStringLiteral("checkmarkSymbol"));
    ASSERT_NE(check, nullptr);
    // The mark fades in, so the test waits for full opacity.
    EXPECT_TRUE(waitUntil([&] { return check->opacity() == 1.0; }));

    // A second row within the 1.5 s takes the mark; the first click's reset leaves it.
    advance(1000ms);
    click(rows[2]);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first");
    advance(500ms);
    EXPECT_THAT(copiedRows(), ::testing::ElementsAre(2));
    advance(1000ms);
    EXPECT_THAT(copiedRows(), ::testing::IsEmpty());

    click("clearHistoryButton");
    EXPECT_TRUE(state->transcriptionHistory().isEmpty());
    EXPECT_TRUE(settlesTo({}));
}

// History, error and cloud notice texts are given markup. The walk checks that every text item it
// meets, judged by a class name starting with QQuickText, uses plain text; requiring more than 20
// makes sure the walk found the panel's texts at all. The last check shows the history row holds
// the markup unchanged.
TEST_F(MenuBarPanelTest, EveryTextIsPlainSoOutsideStringsNeverFormat) {
    state->addToHistory(QStringLiteral("<b>not bold</b> &amp;"));
    AppStateTestAccess::setStatus(*state, AppStatus::error(QStringLiteral("<i>server</i>")));
    AppStateTestAccess::showCloudCleanupMessage(*state, QStringLiteral("<a href='x'>link</a>"));
    panel = makePanel();
    int texts = 0;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (QString::fromLatin1(item->metaObject()->className()).startsWith("QQuickText")) {
            ++texts;
            EXPECT_EQ(item->property("textFormat").toInt(), int(Qt::PlainText))
                << item->property("text").toString().toStdString();
        }
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root());
    EXPECT_GT(texts, 20);
    EXPECT_EQ(findItems(root(), QStringLiteral("historyRow")).first()->property("text").toString(),
              "<b>not bold</b> &amp;");
}

// Each footer button is clicked once and counted once. Ctrl+Q is sent only after the window is
// active, and it calls quit a second time.
TEST_F(MenuBarPanelTest, FooterAndShortcutHint) {
    panel = makePanel();
    openPanel();
    EXPECT_EQ(property("hotkeyName", "text").toString(), "Alt+Space");
    EXPECT_EQ(property("versionLabel", "text").toString(), parlino::BrandInfo::versionLabel());
    click("settingsButton");
    click("supportButton");
    click("quitButton");
    EXPECT_EQ(calls.openSettingsWindow, 1);
    EXPECT_EQ(calls.openSupport, 1);
    EXPECT_EQ(calls.quit, 1);
    ASSERT_TRUE(waitUntil([&] { return panel->window()->isActive(); }));
    QTest::keyClick(panel->window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(calls.quit, 2);
}

// The window manager holds Alt+Space: the hint under the history says so, instead of what the
// shortcut would do, until a registration works.
TEST_F(MenuBarPanelTest, TheShortcutHintSaysWhileAnotherApplicationHoldsTheShortcut) {
    // A separate settings object with the "en" argument is given to the controller, so the hotkey
    // it applies comes from settings this test controls.
    parlino::AppSettings settings(QStringLiteral("en"));
    AppStateTestAccess::useSettings(*state, settings);
    // Marks this key and modifier pair as held elsewhere, so applyHotkeyFromSettings fails and the
    // hint and the keyboard card both report the shortcut taken.
    keyboard->heldElsewhere.insert({49, 0x80000});
    ASSERT_FALSE(state->applyHotkeyFromSettings());
    panel = makePanel();
    openPanel();
    EXPECT_EQ(property("hotkeyName", "text").toString(), "Alt+Space");
    EXPECT_EQ(property("shortcutHintAction", "text").toString(), "is held by another application");
    EXPECT_FALSE(item("shortcutHintCancel")->isVisible());
    EXPECT_EQ(property("keyboardCardMessage", "text").toString(),
              parlino::panel::keyboardAccessMessage(
                  parlino::panel::KeyboardAccessAttempt::shortcutTaken));

    // Once the pair is free, the registration succeeds and the hint goes back to its normal action
    // with the cancel part shown.
    keyboard->heldElsewhere.clear();
    ASSERT_TRUE(state->applyHotkeyFromSettings());
    settle();
    EXPECT_EQ(property("shortcutHintAction", "text").toString(), "again to paste");
    EXPECT_TRUE(item("shortcutHintCancel")->isVisible());
}

// Each opening calls applyHotkeyFromSettings while no hotkey is registered, so the first two
// openings count 1 and 2. After registerHotkey succeeds directly, the third opening leaves the
// count at 2.
TEST_F(MenuBarPanelTest, OpeningRegistersTheShortcutAgainOnlyWhileItIsNotRegistered) {
    panel = makePanel();
    openPanel();
    EXPECT_EQ(calls.applyHotkeyFromSettings, 1);
    panel->close();
    openPanel();
    EXPECT_EQ(calls.applyHotkeyFromSettings, 2);
    panel->close();
    ASSERT_TRUE(state->hotkeyManager().registerHotkey());
    openPanel();
    EXPECT_EQ(calls.applyHotkeyFromSettings, 2);
}

// Setting the same download status twice emits statusChanged once, and clearing an empty history
// emits no historyChanged.
TEST_F(MenuBarPanelTest, PropertiesNotifyOnlyOnARealChange) {
    panel = makePanel();
    QSignalSpy status(panel->viewModel(), &parlino::MenuBarViewModel::statusChanged);
    QSignalSpy history(panel->viewModel(), &parlino::MenuBarViewModel::historyChanged);
    AppStateTestAccess::setStatus(*state, AppStatus::downloading("Whisper", 0.5));
    AppStateTestAccess::setStatus(*state, AppStatus::downloading("Whisper", 0.5));
    state->clearHistory();
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(history.count(), 0);
}

// The window is the panel grown by 16 pixels on each side, so panelGeometry gets the window size
// shrunk by those margins and the expected window rectangle is its result grown back. For a
// 350-pixel panel, as the screenshot test measures it, that is a 382-pixel window.
TEST_F(MenuBarPanelTest, TheTrayPanelOpensUnderTheIconTakesTheFocusAndClosesWhenItLosesIt) {
    panel = makePanel();
    openPanel();
    const QRect expected = parlino::panel::panelGeometry(
        QRect(600, 0, 24, 24), {}, panel->window()->size().shrunkBy(QMargins(16, 16, 16, 16)),
        QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(panel->window()->geometry(), expected.marginsAdded(QMargins(16, 16, 16, 16)));
    EXPECT_TRUE(panel->window()->flags().testFlag(Qt::FramelessWindowHint));
    ASSERT_TRUE(waitUntil([&] { return panel->window()->isActive(); }));

    QWindow other;
    other.setGeometry(50, 500, 100, 100);
    other.show();
    other.requestActivate();
    EXPECT_TRUE(waitUntil([&] { return !panel->isOpen(); }));
    EXPECT_FALSE(panel->viewModel()->hasAppeared());
    // The tray click that took the focus away closes the panel; it does not open it again.
    panel->toggle(QRect(600, 0, 24, 24));
    EXPECT_FALSE(panel->isOpen());
    advance(300ms);
    panel->toggle(QRect(600, 0, 24, 24));
    EXPECT_TRUE(panel->isOpen());
    panel->close();

    // Without geometry from the tray host, at the cursor.
    panel->open(QRect());
    ASSERT_TRUE(waitUntil([&] { return panel->window()->isExposed(); }));
    EXPECT_TRUE(panel->window()->geometry().contains(QPoint(640, 30)));
}

TEST_F(MenuBarPanelTest, EscapeClosesTheTrayPanelAsAPopup) {
    panel = makePanel();
    openPanel();
    ASSERT_TRUE(waitUntil([&] { return panel->window()->isActive(); }));
    // A key from the keyboard, through the X server, as the user presses it.
    parlino::testing::KeyInjector keys;
    keys.tap(XK_Escape);
    EXPECT_TRUE(waitUntil([&] { return !panel->isOpen(); }));
    EXPECT_FALSE(panel->viewModel()->hasAppeared());
    openPanel();
    EXPECT_TRUE(panel->isOpen());
}

TEST_F(MenuBarPanelTest, WithoutATrayHostThePanelIsAnOrdinaryWindow) {
    // As a plain window the panel keeps its frame and is 350 pixels wide, with no margins around
    // it.
    panel = makePanel(MenuBarPanel::Placement::window);
    panel->open(QRect());
    ASSERT_TRUE(waitUntil([&] { return panel->window()->isExposed(); }));
    EXPECT_FALSE(panel->window()->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(panel->window()->width(), 350);
    EXPECT_EQ(panel->window()->title(), "Parlino");
}

} // namespace
