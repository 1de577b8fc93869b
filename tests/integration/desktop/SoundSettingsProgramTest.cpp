// The sound-settings launcher against fake programs on a PATH of the test's own. Each fake
// records the arguments it was started with; the folder's name is full of characters a shell
// would act on, so a launch through a shell would break or run the embedded command.
#include "app/SoundSettingsProgram.h"

#include "support/ScopedEnvironment.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace parlino;
using parlino::testing::ScopedEnvironmentVariable;
using parlino::testing::waitUntil;

namespace {

const QString kOddFolder = QStringLiteral("sound settings; touch INJECTED $(touch INJECTED) 'q\"`");

class SoundSettingsLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(kOddFolder));
        bin = root.filePath(kOddFolder);
        // The programs start in this folder: a command a shell picked out of the folder's name
        // would leave its file here.
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(root.path()));
    }
    void TearDown() override { QDir::setCurrent(previousFolder); }

    // A fake program that writes its arguments, each in brackets, to "<name>.args" beside it.
    void install(const QString& name) {
        QFile script(QDir(bin).filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\n"
            "PATH=/usr/bin:/bin\n"
            "out=\"$0.args\"\n"
            "for argument in \"$@\"; do printf '[%s]' \"$argument\"; done > \"$out.part\"\n"
            "mv \"$out.part\" \"$out\"\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString argsFile(const QString& name) const { return QDir(bin).filePath(name + ".args"); }

    QStringList launchedPrograms() const {
        QStringList names = QDir(bin).entryList({"*.args"}, QDir::Files);
        for (QString& name : names)
            name.chop(5);
        return names;
    }

    QTemporaryDir root;
    QString bin;
    QString previousFolder;
};

TEST_F(SoundSettingsLaunch, StartsTheFirstInstalledProgramWithItsArguments) {
    struct Case {
        QStringList installed;
        QString launched;
        QByteArray arguments;
    };
    const std::vector<Case> cases{
        {{"pavucontrol", "gnome-control-center", "kcmshell6"}, "pavucontrol", ""},
        {{"gnome-control-center", "kcmshell6", "systemsettings"},
         "gnome-control-center",
         "[sound]"},
        {{"kcmshell6", "kcmshell5", "systemsettings"}, "kcmshell6", "[kcm_pulseaudio]"},
        {{"kcmshell5", "systemsettings"}, "kcmshell5", "[kcm_pulseaudio]"},
        {{"systemsettings"}, "systemsettings", "[kcm_pulseaudio]"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.launched.toStdString());
        QDir(bin).removeRecursively();
        ASSERT_TRUE(QDir(root.path()).mkpath(kOddFolder));
        for (const QString& name : row.installed)
            install(name);
        const ScopedEnvironmentVariable path("PATH", QFile::encodeName(bin));

        SoundSettingsProgram launcher;
        EXPECT_TRUE(launcher.isAvailable());
        ASSERT_TRUE(launcher.open());
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(argsFile(row.launched)); }));
        QFile recorded(argsFile(row.launched));
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
        EXPECT_EQ(recorded.readAll(), row.arguments);
        EXPECT_EQ(launchedPrograms(), QStringList{row.launched});
    }
    EXPECT_FALSE(QFile::exists(root.filePath("INJECTED")));
}

TEST_F(SoundSettingsLaunch, NothingInstalledMeansUnavailable) {
    // A file of the right name that cannot be run is no program.
    QFile notExecutable(QDir(bin).filePath("pavucontrol"));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    const ScopedEnvironmentVariable path("PATH", QFile::encodeName(bin));

    SoundSettingsProgram launcher;
    EXPECT_FALSE(launcher.isAvailable());
    EXPECT_FALSE(launcher.open());
}

} // namespace
