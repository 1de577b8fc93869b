#include "control/AutostartEntry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gmock/gmock.h>

namespace parlino {
namespace {

// The entry is started by the desktop's own launcher (GLib's, as GNOME and most session managers
// use it), on a private configuration folder.
class AutostartLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        ASSERT_FALSE(gio.isEmpty()) << "gio (libglib2.0-bin) is needed to launch desktop entries";
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        marker = home.path() + QStringLiteral("/started");
    }

    // A program at `path` that writes the path it was started as into the marker file.
    void writeProgram(const QString& path) {
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$0\" > \"$PARLINO_MARKER.tmp\" && "
                     "mv \"$PARLINO_MARKER.tmp\" \"$PARLINO_MARKER\"\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Launches the entry as the desktop does, with `path` as the launcher's PATH, and returns the
    // path the program saw as its own; empty when it did not start.
    QString launchEntry(const QString& path) {
        QProcess launcher;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PARLINO_MARKER"), marker);
        environment.insert(QStringLiteral("PATH"), path);
        launcher.setProcessEnvironment(environment);
        launcher.start(gio, {QStringLiteral("launch"), autostart::path()});
        if (!launcher.waitForFinished(30000) || launcher.exitCode() != 0) {
            ADD_FAILURE() << launcher.readAllStandardError().toStdString();
            return {};
        }
        // The launched program runs on its own; wait (bounded) for the file it writes.
        QDeadlineTimer deadline(30000);
        while (!QFile::exists(marker) && !deadline.hasExpired())
            QThread::msleep(10);
        QFile started(marker);
        return started.open(QIODevice::ReadOnly) ? QString::fromUtf8(started.readAll()) : QString();
    }

    QString entry() const {
        QFile file(autostart::path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString gio;
    QTemporaryDir home;
    QString marker;
};

// An executable whose path needs every kind of quoting must start, and see its own path
// unchanged.
TEST_F(AutostartLaunch, StartsAnExecutableWhosePathNeedsQuoting) {
    // "%" too: GLib refuses a program whose path holds the "%%" that Exec needs for it.
    const QString folder =
        home.path() + QStringLiteral("/my apps $HOME \"q\" 'p' `b` \\x ;&| 100% %f =");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString executable = folder + QStringLiteral("/parlino");
    ASSERT_NO_FATAL_FAILURE(writeProgram(executable));

    autostart::enable(executable);
    ASSERT_TRUE(autostart::isEnabled());
    EXPECT_EQ(launchEntry(qEnvironmentVariable("PATH")), executable)
        << "the entry did not start the executable";

    autostart::disable();
    EXPECT_FALSE(autostart::isEnabled());
    EXPECT_FALSE(QFile::exists(autostart::path()));
    autostart::disable(); // nothing left to remove: still fine
}

// An installed Parlino is named by its name, so the entry starts whichever Parlino the session's
// PATH holds, also after the installation moved (a package replacing a local install).
TEST_F(AutostartLaunch, AnInstalledProgramIsStartedThroughThePath) {
    const QString localBin = home.path() + QStringLiteral("/local/bin");
    const QString packageBin = home.path() + QStringLiteral("/usr/bin");
    ASSERT_TRUE(QDir().mkpath(localBin));
    ASSERT_TRUE(QDir().mkpath(packageBin));
    const QString installed = localBin + QStringLiteral("/parlino");
    ASSERT_NO_FATAL_FAILURE(writeProgram(installed));
    const QByteArray systemPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(localBin) + ':' + systemPath);

    autostart::enable(installed);
    qputenv("PATH", systemPath);
    EXPECT_THAT(entry().toStdString(), ::testing::HasSubstr("\nExec=parlino\n"));
    EXPECT_THAT(entry().toStdString(), ::testing::HasSubstr("\nIcon=com.parlinoapp.Parlino\n"));
    EXPECT_EQ(launchEntry(localBin + QLatin1Char(':') + QString::fromLocal8Bit(systemPath)),
              installed);

    // The local installation gone, the package's program on the PATH: the same entry starts it.
    ASSERT_TRUE(QFile::remove(installed));
    ASSERT_TRUE(QFile::remove(marker));
    const QString packaged = packageBin + QStringLiteral("/parlino");
    ASSERT_NO_FATAL_FAILURE(writeProgram(packaged));
    EXPECT_EQ(launchEntry(packageBin + QLatin1Char(':') + QString::fromLocal8Bit(systemPath)),
              packaged);
}

} // namespace
} // namespace parlino
