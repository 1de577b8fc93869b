#include "control/AutostartEntry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace parlino {
namespace {

// The entry is started by the desktop's own launcher (GLib's, as GNOME and most session managers
// use it): an executable whose path needs every kind of quoting must start, and see its own path
// unchanged.
TEST(AutostartEntry, StartsAnExecutableWhosePathNeedsQuoting) {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    ASSERT_FALSE(gio.isEmpty()) << "gio (libglib2.0-bin) is needed to launch desktop entries";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));

    // "%" too: GLib refuses a program whose path holds the "%%" that Exec needs for it.
    const QString folder =
        home.path() + QStringLiteral("/my apps $HOME \"q\" 'p' `b` \\x ;&| 100% %f =");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString executable = folder + QStringLiteral("/parlino");
    const QString marker = home.path() + QStringLiteral("/started");
    {
        QFile script(executable);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$0\" > \"$PARLINO_MARKER.tmp\" && "
                     "mv \"$PARLINO_MARKER.tmp\" \"$PARLINO_MARKER\"\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    autostart::enable(executable);
    ASSERT_TRUE(autostart::isEnabled());

    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PARLINO_MARKER"), marker);
    launcher.setProcessEnvironment(environment);
    launcher.start(gio, {QStringLiteral("launch"), autostart::path()});
    ASSERT_TRUE(launcher.waitForFinished(30000));
    ASSERT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();

    // The launched program runs on its own; wait (bounded) for the file it writes.
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(marker) && !deadline.hasExpired())
        QThread::msleep(10);
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly)) << "the entry did not start the executable";
    EXPECT_EQ(QString::fromUtf8(started.readAll()), executable);

    autostart::disable();
    EXPECT_FALSE(autostart::isEnabled());
    EXPECT_FALSE(QFile::exists(autostart::path()));
    autostart::disable(); // nothing left to remove: still fine
}

} // namespace
} // namespace parlino
