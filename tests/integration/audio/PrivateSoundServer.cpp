/*
 * Runs a PulseAudio daemon confined to one temporary directory. The constructor prepares an
 * owner-only runtime directory and a home directory. start() launches the daemon with its
 * environment pointed there and reads its process id, and stop(), pause() and resume() act on that
 * id with signals. m_pid is the shared state: zero means no server, and stop() sets it back to
 * zero so that a later stop() or the destructor does nothing.
 */
#include "PrivateSoundServer.h"

#include "PulseTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

namespace parlino::testing {

PrivateSoundServer::PrivateSoundServer() {
    EXPECT_TRUE(m_dir.isValid());
    // The runtime directory is limited to read, write and search by its owner alone.
    QFile::Permissions privateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QDir().mkpath(runtimeDir());
    QFile::setPermissions(runtimeDir(), privateDir);
    QDir().mkpath(m_dir.filePath("home"));
}

PrivateSoundServer::~PrivateSoundServer() {
    stop();
}

void PrivateSoundServer::start() {
    QProcess server;
    auto environment = QProcessEnvironment::systemEnvironment();
    // The daemon's pid file and state land under the temporary directory, and the PULSE_SERVER
    // that tests set for their own clients is not passed on to it.
    environment.insert("XDG_RUNTIME_DIR", runtimeDir());
    environment.insert("HOME", m_dir.filePath("home"));
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("PULSE_SERVER");
    server.setProcessEnvironment(environment);
    // With --daemonize=yes the launched process forks the server and exits, so the wait below is
    // for that launcher. -n loads only the three modules listed, and the native protocol module
    // listens on the socket that address() names.
    server.start("pulseaudio",
                 {"--daemonize=yes", "-n", "--exit-idle-time=-1", "--disallow-exit",
                  "--use-pid-file=yes", "--log-target=file:" + m_dir.filePath("server.log"), "-L",
                  "module-native-protocol-unix auth-anonymous=1 socket=" + m_dir.filePath("native"),
                  "-L", "module-sine-source source_name=parlino_private_tone frequency=440", "-L",
                  "module-null-sink sink_name=parlino_private_sink"});
    ASSERT_TRUE(server.waitForFinished(15000));
    ASSERT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();
    // XDG_RUNTIME_DIR, set above, puts the pid file under the private runtime directory; a pid
    // that cannot be read reads as 0 and fails the check below.
    QFile pidFile(runtimeDir() + "/pulse/pid");
    ASSERT_TRUE(processEventsUntil([&] { return pidFile.exists(); }));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    m_pid = pidFile.readAll().trimmed().toInt();
    ASSERT_GT(m_pid, 0);
    // A recorder that asks for the default source then gets the 440 Hz tone.
    runTool("pactl", {"--server=" + address(), "set-default-source", "parlino_private_tone"});
}

void PrivateSoundServer::stop() {
    // Nothing runs when m_pid is 0. Otherwise SIGCONT goes before SIGTERM so that a server frozen
    // by pause() is thawed and can act on the SIGTERM. The wait then lasts until kill() with
    // signal 0 fails, which means the process is gone.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGCONT);
    ::kill(m_pid, SIGTERM);
    EXPECT_TRUE(processEventsUntil([&] { return ::kill(m_pid, 0) != 0; }))
        << "the private sound server did not end";
    m_pid = 0;
}

void PrivateSoundServer::pause() {
    ::kill(m_pid, SIGSTOP);
}

void PrivateSoundServer::resume() {
    ::kill(m_pid, SIGCONT);
}

} // namespace parlino::testing
