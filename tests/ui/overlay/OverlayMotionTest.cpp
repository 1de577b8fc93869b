// The recording overlay follows the desktop's animation switch, read anew at each show and hide:
// from a real XSETTINGS manager (xsettingsd, told to reload with SIGHUP) and from kdeglobals.
//
// Runs on an X server of its own: the settings manager owns the display's settings selection,
// which the shared test display's other clients would see too. Its main starts the server before
// the application connects to it, and points XDG_CONFIG_HOME at a folder of its own.
#include "app/X11RecordingOverlay.h"
#include "integration/x11/XWindowProbe.h"
#include "support/ChildProcesses.h"
#include "support/WaitFor.h"
#include "support/desktop/PrivateDesktop.h"
#include "ui/RecordingOverlayPanel.h"
#include "ui/overlay/OverlayTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

using parlino::RecordingOverlayPanel;
using parlino::testing::waitUntil;

namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(text), text.size());
}

class OverlayMotionTest : public parlino::testing::OverlayTest {
protected:
    OverlayMotionTest() { options.clock = &clock; }

    ~OverlayMotionTest() override {
        stopSettingsManager();
        QFile::remove(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("kdeglobals"));
    }

    // Starts the settings manager with Gtk/EnableAnimations `enabled` and waits until the
    // overlay's reading follows.
    void startSettingsManager(bool enabled) {
        writeFile(settingsFile, settingsText(enabled));
        // A manager started while another one's selection stands would give up.
        ASSERT_TRUE(waitUntil([&] { return !settingsManagerRuns(); }));
        daemon.emplace(std::vector<std::string>{"xsettingsd", "-c", settingsFile.toStdString()});
        ASSERT_TRUE(daemon->running());
        ASSERT_TRUE(waitUntil([&] { return reduceMotion() == !enabled; }));
        // xsettingsd takes the selection before it handles SIGHUP, which would end it until then.
        ASSERT_TRUE(waitUntil([&] { return daemon->catches(SIGHUP); }));
    }

    // Ends the manager and waits until its selection has no owner (the server saw it go).
    void stopSettingsManager() {
        daemon.reset();
        EXPECT_TRUE(waitUntil([&] { return !settingsManagerRuns(); }));
    }

    bool settingsManagerRuns() const { return x.selectionOwner("_XSETTINGS_S0") != 0; }

    // Changes the manager's setting and waits until the overlay's reading follows. xsettingsd
    // reads its file again on SIGHUP; a signal that comes just before it starts waiting for X
    // events is only acted on at the next event or signal (seen on a loaded machine), so the
    // signal is sent again each second until the reading follows.
    void setAnimations(bool enabled) {
        writeFile(settingsFile, settingsText(enabled));
        const bool followed = waitUntil([&] {
            daemon->signal(SIGHUP);
            return waitUntil([&] { return reduceMotion() == !enabled; }, std::chrono::seconds(1));
        });
        ASSERT_TRUE(followed);
    }

    bool reduceMotion() { return options.reduceMotion(); }

    static QByteArray settingsText(bool enabled) {
        return QByteArray("Net/ThemeName \"Adwaita\"\nGtk/EnableAnimations ") +
               (enabled ? "1" : "0") + "\n";
    }

    // The shown card's fade: its opacity.
    static double cardOpacity(const RecordingOverlayPanel& panel) {
        const QObject* model =
            qvariant_cast<QObject*>(panel.window()->rootObject()->property("card"));
        return model ? model->property("cardOpacity").toDouble() : -1.0;
    }

    RecordingOverlayPanel::Options options = parlino::x11RecordingOverlayOptions();
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("xsettingsd.conf"));
    std::optional<parlino::testing::ChildProcess> daemon;
    parlino::testing::XWindowProbe x;
};

TEST_F(OverlayMotionTest, TheSettingsManagersAnimationSwitchIsFollowedAtEachReading) {
    EXPECT_FALSE(reduceMotion()); // no manager: animations on
    startSettingsManager(false);
    setAnimations(true);
    setAnimations(false);
    stopSettingsManager();
    EXPECT_FALSE(reduceMotion());
}

TEST_F(OverlayMotionTest, KdesInstantAnimationSpeedReducesMotion) {
    const QString kdeglobals =
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("kdeglobals"));
    writeFile(kdeglobals, "[KDE]\nAnimationDurationFactor=0\n");
    EXPECT_TRUE(reduceMotion());
    writeFile(kdeglobals, "[KDE]\nAnimationDurationFactor=1\n");
    EXPECT_FALSE(reduceMotion());
    // Either desktop saying "off" is enough.
    startSettingsManager(true);
    writeFile(kdeglobals, "[KDE]\nAnimationDurationFactor=0\n");
    EXPECT_TRUE(reduceMotion());
}

// Without animations the card appears at full opacity at once and its window goes at once on
// hide; the setting of the moment counts, at the show and at the hide alike.
TEST_F(OverlayMotionTest, TheCardTakesTheDesktopsSettingAtEachShowAndHide) {
    startSettingsManager(false);
    RecordingOverlayPanel panel(options);
    panel.show(*state);
    ASSERT_NE(panel.window(), nullptr);
    EXPECT_EQ(cardOpacity(panel), 1.0);
    ASSERT_TRUE(waitUntil([&] { return panel.window()->isExposed(); }));
    panel.hide();
    EXPECT_EQ(panel.windowCount(), 0);

    // Shown without animations, hidden with them: it fades out.
    panel.show(*state);
    EXPECT_EQ(cardOpacity(panel), 1.0);
    ASSERT_TRUE(waitUntil([&] { return panel.window()->isExposed(); }));
    setAnimations(true);
    panel.hide();
    EXPECT_EQ(panel.windowCount(), 1);
    EXPECT_TRUE(waitUntil([&] { return panel.windowCount() == 0; }));

    // Shown with animations (it starts transparent and fades in), hidden without: it goes at once.
    panel.show(*state);
    EXPECT_EQ(cardOpacity(panel), 0.0);
    ASSERT_TRUE(waitUntil([&] { return panel.window()->isExposed(); }));
    setAnimations(false);
    panel.hide();
    EXPECT_EQ(panel.windowCount(), 0);
}

} // namespace

int main(int argc, char** argv) {
    parlino::testing::PrivateDesktop desktop;
    const std::string display = desktop.start({.windowManager = false});
    if (display.empty())
        return 1;
    setenv("DISPLAY", display.c_str(), 1);
    // The tests write the user's kdeglobals here.
    QTemporaryDir configHome;
    if (!configHome.isValid())
        return 1;
    setenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
