#pragma once

#include <QString>
#include <QTemporaryDir>

namespace parlino::testing {

// A PulseAudio server of one test alone, with one source, "parlino_private_tone" (a 440 Hz tone),
// as the default, and a null sink. Until start() nobody serves its socket: a client pointed at
// address() then finds no server, as at a login before the sound server is up. Stopping, pausing
// and restarting it disturbs no other test.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // For PULSE_SERVER, or pactl --server.
    QString address() const { return "unix:" + m_dir.filePath("native"); }

    // Starts the server and waits until it answers; a failure fails the current test.
    void start();
    // Ends the server and waits until it is gone.
    void stop();
    // Freezes and thaws the server: it keeps its socket but answers nothing meanwhile.
    void pause();
    void resume();

private:
    QString runtimeDir() const { return m_dir.filePath("runtime"); }

    QTemporaryDir m_dir;
    int m_pid = 0;
};

} // namespace parlino::testing
