#pragma once

// The controller's view of the desktop around it: the list of microphones, the microphone
// "permission", system wake and application activation, and the desktop's sound settings. Each is
// a small interface so that the controller's logic runs against recording fakes in tests; the
// application hands in the Linux implementations.

#include "audio/InputDevice.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>

namespace parlino {

// The sound server's input devices as the controller lists them.
class InputDeviceList {
public:
    virtual ~InputDeviceList() = default;

    // Every input (monitors excluded), in the server's order. Nothing (not an empty list) when the
    // server did not answer: not up yet, restarting, or gone. Blocks for a few bounded round
    // trips to the sound server.
    virtual std::optional<QList<AudioDeviceHelper::InputDevice>> availableInputDevices() const = 0;
    // The default input when usable, else the first other usable input, else none. Blocks like
    // availableInputDevices().
    virtual std::optional<std::uint32_t> defaultUsableInputDeviceID() const = 0;
    // Calls `onChange` on the main thread once per change of the list of inputs or of the default
    // input. A later call replaces the closure.
    virtual void observeDeviceChanges(std::function<void()> onChange) = 0;
};

// Whether Parlino may record. Desktop Linux has no microphone permission: access counts as
// authorized, except that a sound server that refuses the connection counts as denied.
enum class MicrophoneAuthorization {
    notDetermined,
    restricted,
    denied,
    authorized,
};

class MicrophoneAccess {
public:
    virtual ~MicrophoneAccess() = default;

    // The current authorization; may block briefly (a connection attempt to the sound server).
    virtual MicrophoneAuthorization authorization() const = 0;
    // Asks for access and returns the answer (never waits unboundedly).
    virtual QCoro::Task<bool> requestAccess() = 0;
};

// Desktop events the controller reacts to. Each closure is called on the main thread; a later call
// replaces the closure.
class SystemNotifications {
public:
    virtual ~SystemNotifications() = default;

    // The machine woke from sleep (logind's PrepareForSleep(false) on the system bus; never
    // called where there is no system bus).
    virtual void observeWake(std::function<void()> onWake) = 0;
    // The application became active (one of its windows got the focus).
    virtual void observeActivation(std::function<void()> onActivation) = 0;
};

// The desktop's sound settings (pavucontrol, GNOME's or KDE's sound module), the counterpart of a
// link to the system's microphone privacy settings.
class SoundSettingsLauncher {
public:
    virtual ~SoundSettingsLauncher() = default;

    // Whether one is installed; views hide their link when not.
    virtual bool isAvailable() const = 0;
    // Starts it (with an argument list, never through a shell); false when none could be started.
    virtual bool open() = 0;
};

} // namespace parlino
