#pragma once

#include <QCoro/QCoroTask>

namespace parlino {

// Pauses media playback while the user dictates and resumes it afterwards. The application's
// implementation talks to the desktop's media players over MPRIS (platform/dbus); controller
// tests use a recording fake.
//
// Confined to the main thread. Calls are carried out one after another in the order they were
// made, and each finishes within a bounded time whatever the players do.
class MediaController {
public:
    virtual ~MediaController() = default;

    // Pauses what is playing; true when it paused something. What it paused is remembered until
    // the next resume.
    virtual QCoro::Task<bool> pauseIfPlaying() = 0;

    // Plays again what the pauses since the last resume stopped, each only while it is still
    // paused; forgets it. Safe at any time: with nothing paused it does nothing, and a pause
    // still under way is undone as soon as it lands. The caller may drop the task.
    virtual QCoro::Task<> resume() = 0;
};

} // namespace parlino
