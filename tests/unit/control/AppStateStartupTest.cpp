// Start-up wiring of the controller: configure, the stored shortcut and its poll, activation,
// wake, device changes and the microphone "permission".

#include "unit/control/ControllerFixture.h"

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using Kind = AppStatus::Kind;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

constexpr const char* appStateCategory = "com.parlino.app.AppState";

class Startup : public ControllerOnFakes {
public:
    using ControllerOnFakes::advance; // for the table cases
};

// Configure is called twice, the second time with other settings. Each count below stays at one:
// one grab, one wake observer and one activation observer. So only the first configure wires the
// controller, and the stored key 2 with Ctrl reaches the grab unchanged.
TEST_F(Startup, ConfigureWiresOnceAndTheStoredShortcutReachesTheGrab) {
    auto& settingsRef = makeSettings();
    settingsRef.setHotkeyKeyCode(2);                          // D
    settingsRef.setHotkeyModifiers(uint(EventFlag::Control)); // Ctrl
    auto& state = makeState();
    state.configure(settingsRef);
    AppSettings other(QStringLiteral("en"));
    state.configure(other);
    runUntil([&] { return state.status().kind() == Kind::ready; });

    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_TRUE(state.hotkeyReady());
    EXPECT_TRUE(state.microphoneAuthorized());
    EXPECT_EQ(state.availableMicrophones().size(), 1);
    EXPECT_THAT(keyboard->calls, Contains("grab 2 0x40000"));
    // Counts the recorded calls that begin with "grab" (rfind at position 0 is a prefix test).
    // Exactly one proves that the second configure did not grab again.
    EXPECT_EQ(std::count_if(keyboard->calls.begin(), keyboard->calls.end(),
                            [](const std::string& call) { return call.rfind("grab", 0) == 0; }),
              1);
    EXPECT_EQ(notifications->wakeObservers, 1);
    EXPECT_EQ(notifications->activationObservers, 1);
    // The devices are listed before the model is loaded, and the load is the only one.
    EXPECT_THAT(callsOf({"devices.list", "models.load"}),
                ElementsAre("devices.list", "models.load /models/parakeet-v3"));
    // The shortcut's keys now reach the controller.
    EXPECT_TRUE(
        keyboard->deliver({HotkeyEvent::Type::keyDown, 2, EventFlag::Control, false, false}));
    // The grabbed shortcut now drives the controller. Delivering its key down ends with a running
    // recording whose start checks are over.
    runUntil([&] { return state.isRecording() && !starting(); });
}

// The settings store cannot know the keyboard: a stored key that this keyboard lacks is found at
// the grab, and the shortcut falls back to Alt+Space rather than leaving none.
TEST_F(Startup, AStoredKeyThisKeyboardLacksFallsBackToAltSpace) {
    // The stored shortcut is Ctrl+F13.
    auto& settingsRef = makeSettings();
    settingsRef.setHotkeyKeyCode(VirtualKey::F13);
    settingsRef.setHotkeyModifiers(uint(EventFlag::Control));
    auto& state = makeState();
    // The missing key is set before configure so that the very first grab meets it.
    keyboard->missingKeys = {VirtualKey::F13};
    state.configure(settingsRef);
    runUntil([&] { return !state.modelName().isEmpty(); });

    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_TRUE(state.hotkeyReady());
    // The fallback is written back into the settings, not only grabbed: Space with the Option
    // flag. The grab records it as key 49 with Option's modifier value.
    EXPECT_EQ(settingsRef.hotkeyKeyCode(), VirtualKey::Space);
    EXPECT_EQ(settingsRef.hotkeyModifiers(), uint(EventFlag::Option));
    EXPECT_THAT(keyboard->calls, Contains("grab 49 0x80000"));
    EXPECT_THAT(logs.lines(appStateCategory),
                Contains("error: The shortcut Ctrl+F13 has no key on this keyboard; using "
                         "Alt+Space"));
}

TEST_F(Startup, AShortcutHeldElsewhereIsPolledEveryOneAndAHalfSecondsUntilItIsFree) {
    auto& settingsRef = makeSettings();
    auto& state = makeState();
    // The grab fails from the start, so configure ends in needsAccessibility and the poll begins.
    keyboard->grabResult = HotkeyGrabResult::taken;
    const auto configuredAt = clock.now();
    state.configure(settingsRef);
    runUntil([&] { return !state.modelName().isEmpty(); });
    // The load must finish before the poll's first turn at 1.5 s. Otherwise the checks just before
    // and at that boundary below would test nothing.
    ASSERT_LT(clock.now() - configuredAt, std::chrono::steady_clock::duration(1500ms));
    EXPECT_EQ(state.status(), AppStatus::plain(Kind::needsAccessibility));
    EXPECT_FALSE(state.hotkeyReady());

    keyboard->grabResult = HotkeyGrabResult::grabbed;
    // Moves the clock to 1 ms before 1.5 s after configure, however long the load took. For
    // example, a load that took 200 ms leaves 1299 ms to advance.
    advance(
        std::chrono::duration_cast<std::chrono::milliseconds>(configuredAt + 1499ms - clock.now()));
    EXPECT_EQ(state.status(), AppStatus::plain(Kind::needsAccessibility));
    // This 1 ms reaches the poll's first turn. The grab now succeeds, so the status becomes ready
    // at that instant and not earlier.
    advance(1ms);
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_TRUE(state.hotkeyReady());
    // The poll has ended.
    const auto grabs = keyboard->calls.size();
    advance(10s);
    EXPECT_EQ(keyboard->calls.size(), grabs);
}

TEST_F(Startup, AShortcutRegisteredDuringTheFirstLoadLetsThatLoadFinishAlone) {
    // The model is incomplete but partly present, and fetching it takes 5 s on the fake clock.
    modelFiles().setScript(
        {.complete = false, .partial = true, .downloadTime = 5s, .downloadClock = &clock});
    auto& state = makeState();
    keyboard->grabResult = HotkeyGrabResult::taken;
    state.configure(makeSettings());
    advance(1s);
    keyboard->grabResult = HotkeyGrabResult::grabbed;
    // The poll's 1.5 s turn falls inside this second, with the grab now succeeding while the
    // download runs.
    advance(1s); // the poll registers the shortcut while the model is fetched
    EXPECT_TRUE(shortcut->isRegistered());
    // Registering the shortcut must not replace the download's status.
    EXPECT_EQ(state.status().kind(), Kind::downloading);
    runUntil([&] { return state.status().kind() == Kind::ready; });
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    // One download and one load: the poll's success started no second load of the model.
    EXPECT_THAT(callsOf({"models.download", "models.load"}),
                ElementsAre("models.download v3", "models.load /models/parakeet-v3"));
}

// The first run on a desktop that keeps the stored shortcut (GNOME, KDE, Xfce and Openbox hold
// Alt+Space) and with no model yet: however the shortcut comes to work, the status leaves
// "Keyboard access is required" for what the start-up would have shown, the offered download.
struct ShortcutWorksCase {
    // Used as the suffix of the instantiated test's name.
    const char* name;
    // Acts on the fixture so that the held shortcut becomes a working one.
    std::function<void(Startup&)> makeItWork;
};

class ShortcutWorksWithoutAModel : public Startup,
                                   public ::testing::WithParamInterface<ShortcutWorksCase> {};

// No model is present and Ctrl+F5 is held elsewhere. Start-up first offers the download and then
// meets the taken shortcut.
TEST_P(ShortcutWorksWithoutAModel, OffersTheDownloadAtOnce) {
    modelFiles().setScript({.complete = false});
    auto& settingsRef = makeSettings();
    settingsRef.setHotkeyKeyCode(VirtualKey::F5);
    settingsRef.setHotkeyModifiers(uint(EventFlag::Control));
    auto& state = makeState();
    keyboard->heldElsewhere.insert({VirtualKey::F5, EventFlag::Control});
    state.configure(settingsRef);
    runUntil([&] { return state.status().kind() == Kind::needsModelDownload; });
    // One poll interval later the failed grab replaces the download offer with needsAccessibility.
    advance(AppState::accessibilityPollInterval); // the poll fails again and says so
    ASSERT_EQ(state.status(), plain(Kind::needsAccessibility));

    // The case's own way of making a shortcut work.
    GetParam().makeItWork(*this);
    settle(); // no time passes: the poll's next turn is not what ends the wait
    EXPECT_TRUE(shortcut->isRegistered());
    EXPECT_TRUE(state.hotkeyReady());
    // The status goes back to the download offer with the model's name, not to ready, since no
    // model is loaded.
    EXPECT_EQ(state.status(), AppStatus::needsModelDownload(parakeetV3Name));

    // And the offered download makes it ready.
    state.loadSelectedModel();
    // Loading the selected model from the offer ends in ready.
    runUntil([&] { return state.status().kind() == Kind::ready; });
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ShortcutWorksWithoutAModel,
    ::testing::Values(ShortcutWorksCase{"captureOfAnotherShortcut",
                                        [](Startup& t) {
                                            // Capture has to turn on, asserted by its true result,
                                            // before the new shortcut is stored. Ctrl+Option+G is
                                            // then applied after capture ends. Only Ctrl+F5 is
                                            // held elsewhere, so the grab succeeds.
                                            ASSERT_TRUE(t.state->setShortcutCaptureActive(true));
                                            t.settings->setHotkeyKeyCode(VirtualKey::ANSI_G);
                                            t.settings->setHotkeyModifiers(
                                                uint(EventFlag::Control | EventFlag::Option));
                                            t.state->setShortcutCaptureActive(false);
                                            EXPECT_TRUE(t.state->applyHotkeyFromSettings());
                                        }},
                      ShortcutWorksCase{
                          "resetToDefault",
                          [](Startup& t) {
                              // The default shortcut differs from the held Ctrl+F5, so applying it
                              // grabs.
                              t.settings->setHotkeyKeyCode(AppSettings::defaultHotkeyKeyCode);
                              t.settings->setHotkeyModifiers(AppSettings::defaultHotkeyModifiers);
                              EXPECT_TRUE(t.state->applyHotkeyFromSettings());
                          }},
                      ShortcutWorksCase{"pollOnceItIsFree",
                                        [](Startup& t) {
                                            // The key is freed and a full poll interval passes.
                                            // Here the poll's own turn does the grab, unlike the
                                            // other cases.
                                            t.keyboard->heldElsewhere.clear();
                                            t.advance(AppState::accessibilityPollInterval);
                                        }},
                      ShortcutWorksCase{"activation",
                                        [](Startup& t) {
                                            // Freed key with no time passing: activation alone
                                            // must grab again.
                                            t.keyboard->heldElsewhere.clear();
                                            t.notifications->onActivation();
                                        }},
                      ShortcutWorksCase{"wake",
                                        [](Startup& t) {
                                            // Freed key with no time passing: wake alone must grab
                                            // again.
                                            t.keyboard->heldElsewhere.clear();
                                            t.notifications->onWake();
                                        }},
                      ShortcutWorksCase{"keyboardAccessButton",
                                        [](Startup& t) {
                                            // Freed key: the keyboard-access button asks for the
                                            // grab directly.
                                            t.keyboard->heldElsewhere.clear();
                                            t.state->requestHotkeyPermissions();
                                        }}),
    [](const auto& info) { return std::string(info.param.name); });

struct ActivationCase {
    const char* name;
    std::function<void(Startup&)> arrange;
    // Expected status after the activation is handled.
    AppStatus status;
    // Expected hotkeyReady after the activation.
    bool hotkeyReady;
};

class Activation : public Startup, public ::testing::WithParamInterface<ActivationCase> {};

// The controller is configured, the case arranges its state, an activation arrives, and settle
// runs its handling before the expectations.
TEST_P(Activation, RefreshesThePermissionsAndTheStatus) {
    auto& state = makeConfigured();
    GetParam().arrange(*this);
    notifications->onActivation();
    settle();
    EXPECT_EQ(state.status(), GetParam().status);
    EXPECT_EQ(state.hotkeyReady(), GetParam().hotkeyReady);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Activation,
    ::testing::Values(ActivationCase{"shortcutLostAndTaken",
                                     [](Startup& t) {
                                         // The shortcut is lost and the grab now fails, so
                                         // activation must report needsAccessibility and
                                         // hotkeyReady false.
                                         t.shortcut->unregister();
                                         t.keyboard->grabResult = HotkeyGrabResult::taken;
                                     },
                                     AppStatus::plain(Kind::needsAccessibility), false},
                      ActivationCase{"shortcutFreeAgain",
                                     [](Startup& t) {
                                         // A stale needsAccessibility with a lost shortcut:
                                         // activation grabs again and the status returns to ready.
                                         t.shortcut->unregister();
                                         AppStateTestAccess::setStatus(
                                             *t.state, AppStatus::plain(Kind::needsAccessibility));
                                     },
                                     AppStatus::ready(parakeetV3Name), true},
                      ActivationCase{"microphoneAllowedAgain",
                                     [](Startup& t) {
                                         // A stale needsMicrophone with the microphone left as the
                                         // fixture configured it. Activation re-reads the
                                         // authorization and returns to ready.
                                         AppStateTestAccess::setStatus(
                                             *t.state, AppStatus::plain(Kind::needsMicrophone));
                                     },
                                     AppStatus::ready(parakeetV3Name), true},
                      ActivationCase{"microphoneStillRefused",
                                     [](Startup& t) {
                                         // A denied microphone keeps needsMicrophone, while the
                                         // shortcut stays ready.
                                         t.microphone->current = MicrophoneAuthorization::denied;
                                         AppStateTestAccess::setStatus(
                                             *t.state, AppStatus::plain(Kind::needsMicrophone));
                                     },
                                     AppStatus::plain(Kind::needsMicrophone), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Startup, WakeWhileIdleRegistersAgainAndDropsTheKeptRecorder) {
    auto& state = makeConfigured();
    // Starting and cancelling a recording leaves recorder1 kept for the next recording.
    startRecording();
    spawn(state.cancelRecording());
    runUntil([&] { return idle(); });
    // Cleared so that the grab checked below can only come from the wake.
    keyboard->calls.clear();
    notifications->onWake();
    settle();
    EXPECT_THAT(keyboard->calls, Contains(::testing::StartsWith("grab")));
    // On wake while idle, the kept recorder is shut down.
    EXPECT_THAT(callsOf({"recorder1.shutdown"}), ElementsAre("recorder1.shutdown"));
    EXPECT_THAT(
        logs.messages(appStateCategory),
        Contains(QStringLiteral("System wake detected — invalidating cached audio engine")));
}

TEST_F(Startup, WakeDuringARecordingKeepsTheRecorderAndTheStatusUntilTheRecordingEnds) {
    auto& state = makeConfigured();
    startRecording();
    // The grab will fail if wake or activation registers again during the recording.
    keyboard->grabResult = HotkeyGrabResult::taken;
    notifications->onWake();
    notifications->onActivation();
    settle();
    // Neither wake nor the failed activation replaces the recording's status.
    EXPECT_EQ(state.status(), AppStatus::plain(Kind::recording));
    // The recording still uses recorder1, so wake does not shut it down.
    EXPECT_THAT(callsOf({"recorder1.shutdown"}), IsEmpty());

    spawn(state.cancelRecording());
    runUntil([&] { return idle(); });
    // Once the recording ends, the status shows the shortcut that activation found taken.
    EXPECT_EQ(state.status(), AppStatus::plain(Kind::needsAccessibility));
}

TEST_F(Startup, AnUnpluggedPreferredMicrophoneIsForgottenAlsoDuringARecording) {
    auto& settingsRef = makeSettings();
    // The preferred microphone is mic-a.
    settingsRef.setPreferredMicrophoneUID(QStringLiteral("mic-a"));
    auto& state = makeConfigured();
    startRecording();
    // The device list now holds only mic-b, as if mic-a were unplugged during the recording.
    inputDevices->devices = {{2, QStringLiteral("mic-b"), QStringLiteral("Microphone B")}};
    inputDevices->onChange();
    settle();
    // The preference is cleared even though a recording runs.
    EXPECT_TRUE(settingsRef.preferredMicrophoneUID().isEmpty());
    EXPECT_EQ(state.availableMicrophones().size(), 1);
    EXPECT_EQ(state.availableMicrophones().at(0).uid, QStringLiteral("mic-b"));
    EXPECT_THAT(logs.lines(appStateCategory),
                Contains("error: Preferred microphone UID is no longer available; falling back to "
                         "system default"));
    EXPECT_THAT(callsOf({"recorder1.shutdown"}), IsEmpty()); // the recording keeps its recorder
    EXPECT_TRUE(state.isRecording());
}

// Launched before the sound server is up, and again when the server goes away: an empty list
// that is no answer must not erase the user's choice of microphone.
TEST_F(Startup, ThePreferredMicrophoneSurvivesASoundServerThatDoesNotAnswer) {
    auto& settingsRef = makeSettings();
    settingsRef.setPreferredMicrophoneUID(QStringLiteral("mic-a"));
    auto& state = makeState();
    // The device listing gives no answer, as before the sound server starts.
    inputDevices->answers = false;
    state.configure(settingsRef);
    runUntil([&] { return !state.modelName().isEmpty(); });
    // An unanswered listing is not taken as an empty list of devices, so the preference stays.
    EXPECT_EQ(settingsRef.preferredMicrophoneUID(), QStringLiteral("mic-a"));
    EXPECT_TRUE(state.availableMicrophones().isEmpty());

    inputDevices->answers = true;
    inputDevices->onChange(); // the server is up
    settle();
    // Once the server answers, mic-b from the fixture's device list appears.
    EXPECT_EQ(state.availableMicrophones().size(), 1);
    inputDevices->answers = false;
    inputDevices->onChange(); // the connection is lost
    settle();
    EXPECT_TRUE(state.availableMicrophones().isEmpty());
    // The lost connection empties the list but keeps the preference.
    EXPECT_EQ(settingsRef.preferredMicrophoneUID(), QStringLiteral("mic-a"));
    // A fresh AppSettings reads the stored value, so the preference is also kept on disk.
    EXPECT_EQ(AppSettings(QStringLiteral("en")).preferredMicrophoneUID(), QStringLiteral("mic-a"));
    // The fallback error is never logged for an unanswered listing.
    EXPECT_THAT(logs.lines(appStateCategory),
                Not(Contains(::testing::HasSubstr("Preferred microphone UID is no longer"))));
}

TEST_F(Startup, AMicrophoneThatAppearsEndsNoInputDeviceAtOnce) {
    auto& state = makeConfigured();
    // Without a default device the start ends in noInputDevice.
    inputDevices->defaultDevice.reset();
    state.startRecording();
    runUntil([&] { return !starting(); });
    ASSERT_EQ(state.status(), AppStatus::plain(Kind::noInputDevice));
    // A default device appears.
    inputDevices->defaultDevice = 1;
    inputDevices->onChange();
    // Only settle runs, with no clock movement. The status is ready without waiting out
    // noInputDevice's own timed return.
    settle();
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_THAT(logs.messages(appStateCategory),
                Contains(QStringLiteral("Audio device appeared — recovering from noInputDevice")));
}

struct MicrophoneRequestCase {
    const char* name;
    // Authorization the fake reports before the request.
    MicrophoneAuthorization authorization;
    // Whether the fake's prompt grants access.
    bool grant;
    AppStatus status;
    bool authorized;
    // Expected calls whose names start with "microphone" or "soundSettings".
    std::vector<std::string> calls;
};

class MicrophoneRequest : public Startup,
                          public ::testing::WithParamInterface<MicrophoneRequestCase> {};

TEST_P(MicrophoneRequest, FollowsTheAuthorization) {
    auto& state = makeConfigured();
    // The status is forced to needsMicrophone so that each case shows whether the request leaves
    // it.
    AppStateTestAccess::setStatus(state, AppStatus::plain(Kind::needsMicrophone));
    microphone->current = GetParam().authorization;
    microphone->grant = GetParam().grant;
    state.requestMicrophonePermission();
    settle();
    EXPECT_EQ(state.status(), GetParam().status);
    EXPECT_EQ(state.microphoneAuthorized(), GetParam().authorized);
    // Only the microphone and sound-settings calls are compared, in order.
    EXPECT_EQ(callsOf({"microphone", "soundSettings"}), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MicrophoneRequest,
    ::testing::Values(MicrophoneRequestCase{"refusedOpensSoundSettings",
                                            MicrophoneAuthorization::denied,
                                            false,
                                            AppStatus::plain(Kind::needsMicrophone),
                                            true,
                                            {"soundSettings.open"}},
                      MicrophoneRequestCase{"askedAndGranted",
                                            MicrophoneAuthorization::notDetermined,
                                            true,
                                            AppStatus::ready(parakeetV3Name),
                                            true,
                                            {"microphone.request"}},
                      MicrophoneRequestCase{"askedAndRefused",
                                            MicrophoneAuthorization::notDetermined,
                                            false,
                                            AppStatus::plain(Kind::needsMicrophone),
                                            false,
                                            {"microphone.request"}},
                      MicrophoneRequestCase{"authorized",
                                            MicrophoneAuthorization::authorized,
                                            true,
                                            AppStatus::ready(parakeetV3Name),
                                            true,
                                            {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
