// The first run of the real application: the welcome window opens once, its steps say what the
// test display and the test sound server offer and follow them live, Continue stores that
// onboarding is complete, and the next launch opens nothing. The daily update check against a
// loopback manifest shows the panel's update card.
#include "LoopbackEnvelopeServer.h"
#include "e2e/ParlinoE2ETest.h"
#include "e2e/harness/TrayIconClick.h"
#include "support/WaitFor.h"

#include <QFile>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace parlino::testing {
namespace {

const QString welcomeTitle = QStringLiteral("Welcome to Parlino");
const QString shownLine = QStringLiteral("Onboarding window shown");

QString stepsLine(const char* keyboard, const char* microphone, bool canContinue) {
    return QStringLiteral("Onboarding steps: keyboard %1 microphone %2 continue %3")
        .arg(QLatin1String(keyboard), QLatin1String(microphone),
             QLatin1String(canContinue ? "on" : "off"));
}

class FirstRun : public ParlinoE2ETest {
protected:
    void SetUp() override {
        ParlinoE2ETest::SetUp();
        home.removeSetting(QStringLiteral("hasCompletedOnboarding"));
    }

    // Parlino's shown windows titled "Welcome to Parlino".
    QList<X11Windows::WindowId> welcomeWindowList() const {
        QList<X11Windows::WindowId> found;
        for (const X11Windows::WindowId window : display.shownWindowsOf(parlino->pid()))
            if (display.windowName(window) == welcomeTitle)
                found.append(window);
        return found;
    }
    int welcomeWindows() const { return int(welcomeWindowList().size()); }
    int shownWindows() const { return int(display.shownWindowsOf(parlino->pid()).size()); }
    // Clicks Parlino's tray icon, as the user opens and closes its panel.
    void clickTrayIcon() {
        ASSERT_TRUE(parlino::testing::clickTrayIcon(display, *parlino)) << output();
    }
    // The "Onboarding window shown" lines so far, once `count` of them arrived (or what there
    // was after a while): the line goes through a pipe, the window to the display, and either
    // may be seen first.
    qsizetype shownLinesOnceThereAre(qsizetype count) {
        return waitForValue([&] { return parlino->output().count(shownLine); }, count);
    }
    bool waitForLineAfter(qsizetype from, const QString& line) {
        return parlino->waitForLine(line, from);
    }
    // Starts Parlino a second time, which asks the running one to reopen and ends.
    void launchAgain() {
        const qsizetype from = parlino->mark();
        ParlinoProcess second(home);
        ASSERT_TRUE(second.start());
        ASSERT_TRUE(waitUntil([&] { return !second.isRunning(); }))
            << second.output().toStdString();
        ASSERT_TRUE(waitForLineAfter(from, QStringLiteral("Reopen requested by another launch")))
            << output();
    }
};

TEST_F(FirstRun, TheWelcomeWindowShowsOnceAndContinueEndsOnboardingForGood) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(parlino->waitForLine(shownLine)) << output();
    ASSERT_TRUE(waitUntil([&] { return welcomeWindows() == 1; })) << output();
    // The test display's keyboard is free and the test sound server has the virtual microphone.
    ASSERT_TRUE(parlino->waitForLine(stepsLine("done", "done", true))) << output();
    EXPECT_FALSE(home.setting(QStringLiteral("hasCompletedOnboarding")).toBool());

    // Reopened while onboarding is unfinished: still the welcome window, nothing else.
    ASSERT_NO_FATAL_FAILURE(launchAgain());
    EXPECT_FALSE(waitUntil([&] { return shownWindows() > 1; }, std::chrono::seconds(2)));
    EXPECT_EQ(welcomeWindows(), 1);

    // Return presses Continue in the focused welcome window.
    ASSERT_TRUE(waitUntil([&] {
        const auto windows = display.shownWindowsOf(parlino->pid());
        return windows.contains(display.inputFocus());
    })) << "the welcome window has no focus";
    keys.tap(XK_Return);
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Onboarding completed"))) << output();
    EXPECT_TRUE(waitUntil([&] { return welcomeWindows() == 0; }));
    EXPECT_TRUE(
        waitUntil([&] { return home.setting(QStringLiteral("hasCompletedOnboarding")).toBool(); }));
    EXPECT_EQ(parlino->output().count(shownLine), 1);

    // Reopened afterwards: the settings (in this build, the tray panel), not the welcome window.
    ASSERT_NO_FATAL_FAILURE(launchAgain());
    EXPECT_TRUE(waitUntil([&] { return !display.shownWindowsOf(parlino->pid()).isEmpty(); }));
    EXPECT_EQ(welcomeWindows(), 0);
    parlino->terminate();

    // The next launch is a returning user's.
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Global shortcut registered"))) << output();
    EXPECT_FALSE(waitUntil([&] { return welcomeWindows() > 0; }, std::chrono::seconds(2)));
    EXPECT_FALSE(parlino->output().contains(shownLine));
}

TEST_F(FirstRun, ThePanelBringsBackAClosedWelcomeWindowOnceAndStaysOpen) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(parlino->waitForLine(shownLine)) << output();
    ASSERT_TRUE(waitUntil([&] { return welcomeWindows() == 1; })) << output();
    display.requestClose(welcomeWindowList().front());
    ASSERT_TRUE(waitUntil([&] { return welcomeWindows() == 0; })) << output();

    // The panel opens, and the welcome window with it (mapped as the panel turns visible, before
    // the panel's own window); the panel stays open.
    ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
    ASSERT_TRUE(waitUntil([&] { return welcomeWindows() == 1 && shownWindows() == 2; }))
        << output();
    EXPECT_EQ(shownLinesOnceThereAre(2), 2);
    EXPECT_FALSE(waitUntil([&] { return shownWindows() < 2; }, std::chrono::seconds(1)))
        << "the panel closed";

    // Once per panel: closed again, it stays closed when the panel opens again.
    display.requestClose(welcomeWindowList().front());
    ASSERT_TRUE(waitUntil([&] { return welcomeWindows() == 0; })) << output();
    ASSERT_NO_FATAL_FAILURE(clickTrayIcon()); // closes the panel
    ASSERT_TRUE(waitUntil([&] { return shownWindows() == 0; }));
    // Beyond the double-click interval: the next press is a click of its own.
    waitUntil([] { return false; }, std::chrono::seconds(1));
    ASSERT_NO_FATAL_FAILURE(clickTrayIcon()); // opens it again
    // Had the welcome window come back, it would have been mapped before the panel.
    ASSERT_TRUE(waitUntil([&] { return shownWindows() > 0; }));
    EXPECT_FALSE(waitUntil([&] { return welcomeWindows() > 0; }, std::chrono::seconds(1)));
    EXPECT_EQ(parlino->output().count(shownLine), 2);
}

TEST_F(FirstRun, TheStepsFollowTheShortcutAndTheMicrophone) {
    // Another application holds Alt+Space: the keyboard step offers another shortcut and the
    // microphone step waits.
    ForeignKeyGrab other(XK_space, Mod1Mask);
    ASSERT_TRUE(other.isHeld());
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(parlino->waitForLine(shownLine)) << output();
    ASSERT_TRUE(parlino->waitForLine(stepsLine("shortcutTaken", "done", false))) << output();
    EXPECT_TRUE(waitUntil([&] { return welcomeWindows() == 1; })) << output();

    // Released: the controller's poll registers it and the step turns done.
    qsizetype from = parlino->mark();
    other.release();
    ASSERT_TRUE(waitForLineAfter(from, stepsLine("done", "done", true))) << output();

    // The virtual microphone goes away and comes back.
    from = parlino->mark();
    RemovedMicrophone microphone;
    ASSERT_TRUE(microphone.isRemoved());
    ASSERT_TRUE(waitForLineAfter(from, stepsLine("done", "noInput", false))) << output();
    from = parlino->mark();
    ASSERT_TRUE(microphone.restore());
    ASSERT_TRUE(waitForLineAfter(from, stepsLine("done", "done", true))) << output();
    // Onboarding is not complete until Continue.
    EXPECT_FALSE(home.setting(QStringLiteral("hasCompletedOnboarding")).toBool());
}

class UpdateCheck : public ParlinoE2ETest {
protected:
    // The manifest is served over plain HTTP: the binary trusts only the system's certificate
    // folders, and loopback addresses are the one place where it accepts plain HTTP.
    void launchChecking(const QString& runningVersion) {
        parlino = std::make_unique<ParlinoProcess>(home);
        parlino->restrictToCpus(1);
        parlino->setEnvironmentVariable(
            QStringLiteral("PARLINO_UPDATE_MANIFEST_URL"),
            QStringLiteral("http://127.0.0.1:%1/latest.json").arg(server.port()));
        parlino->setEnvironmentVariable(QStringLiteral("PARLINO_CURRENT_VERSION"), runningVersion);
        ASSERT_TRUE(parlino->start());
    }

    // Every request gets the manifest naming `version`.
    void serveManifest(const QByteArray& version) {
        server.answerWith(200, {"Content-Type: application/json"},
                          R"({"version":")" + version +
                              R"(","download_url":"https://downloads.example.com/parlino",)"
                              R"("release_notes_url":"https://downloads.example.com/notes"})");
    }

    LoopbackEnvelopeServer server;
};

TEST_F(UpdateCheck, ANewerReleaseShowsTheCardAndTheCheckWaitsADay) {
    serveManifest("v2.5.0");
    ASSERT_NO_FATAL_FAILURE(launchChecking(QStringLiteral("2.4.1")));
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Update card: Update 2.5.0 available")))
        << output();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().path, "/latest.json");
    EXPECT_EQ(server.requests().front().headers.value("user-agent"), "Parlino/2.4.1");
    EXPECT_TRUE(
        waitUntil([&] { return home.setting(QStringLiteral("lastUpdateCheckAt")).isValid(); }));
    parlino->terminate();

    // Within a day the next launch does not ask again.
    ASSERT_NO_FATAL_FAILURE(launchChecking(QStringLiteral("2.4.1")));
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Global shortcut registered"))) << output();
    EXPECT_FALSE(waitUntil([&] { return server.requests().size() > 1; }, std::chrono::seconds(3)));
    EXPECT_FALSE(parlino->output().contains(QStringLiteral("Update card:")));
}

TEST_F(UpdateCheck, TheRunningReleaseShowsNoCard) {
    serveManifest("2.4.1");
    ASSERT_NO_FATAL_FAILURE(launchChecking(QStringLiteral("2.4.1")));
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); })) << output();
    EXPECT_TRUE(
        waitUntil([&] { return home.setting(QStringLiteral("lastUpdateCheckAt")).isValid(); }));
    EXPECT_FALSE(
        waitUntil([&] { return parlino->output().contains(QStringLiteral("Update card:")); },
                  std::chrono::seconds(2)));
}

} // namespace
} // namespace parlino::testing
