// The Debian package as a user gets it: unpacked into a throwaway root (make-package.sh), its
// program started under the test services with a tiny model.
#include "e2e/ParlinoE2ETest.h"
#include "e2e/harness/ParlinoHome.h"
#include "e2e/harness/ParlinoProcess.h"
#include "e2e/harness/X11Windows.h"
#include "fixtures/TestModels.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gmock/gmock.h>

namespace parlino::testing {
namespace {

QString packageRoot() {
    return qEnvironmentVariable("PARLINO_PACKAGE_ROOT");
}

QString installedProgram() {
    return packageRoot() + QStringLiteral("/usr/bin/parlino");
}

// The value of `key` in the installed desktop entry, empty when it has none.
QString desktopEntryValue(const QString& key) {
    QFile entry(packageRoot() +
                QStringLiteral("/usr/share/applications/com.parlinoapp.Parlino.desktop"));
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(entry.readAll())).captured(1);
}

class InstalledPackage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the test services are not running";
        ASSERT_TRUE(QFileInfo(installedProgram()).isExecutable())
            << installedProgram().toStdString() << " is missing: make-package.sh did not run";
    }
};

TEST_F(InstalledPackage, TheProgramReachesReadyAndItsWindowsMatchTheDesktopEntry) {
    ParlinoHome home;
    // A first run, so the welcome window shows.
    home.removeSetting(QStringLiteral("hasCompletedOnboarding"));
    home.setSetting(QStringLiteral("selectedModel"), QStringLiteral("parakeet-tdt-v3"));
    ASSERT_TRUE(home.placeModel(tinyParakeetModelPath(), parakeetV3File));
    ParlinoProcess parlino(home);
    parlino.setProgram(installedProgram());
    parlino.restrictToCpus(1);
    ASSERT_TRUE(parlino.start());

    ASSERT_TRUE(parlino.waitForStatus(readyLine)) << parlino.output().toStdString();
    X11Windows display;
    ASSERT_TRUE(display.isOpen());
    QList<X11Windows::WindowId> windows;
    ASSERT_TRUE(waitUntil([&] {
        windows = display.shownWindowsOf(parlino.pid());
        return !windows.isEmpty();
    })) << "no window of the installed program showed";
    // Desktops match the running windows to the launcher by the class of WM_CLASS.
    const QString windowClass = desktopEntryValue(QStringLiteral("StartupWMClass"));
    ASSERT_FALSE(windowClass.isEmpty());
    for (const X11Windows::WindowId window : windows)
        EXPECT_EQ(display.windowClass(window), windowClass.toStdString())
            << display.windowName(window).toStdString();
    EXPECT_TRUE(parlino.isRunning());
}

TEST_F(InstalledPackage, TheProgramReportsItsVersion) {
    QProcess program;
    program.start(installedProgram(), {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(90000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()),
              QStringLiteral("Parlino %1\n").arg(QStringLiteral(PARLINO_TEST_PROJECT_VERSION)));
}

} // namespace
} // namespace parlino::testing
