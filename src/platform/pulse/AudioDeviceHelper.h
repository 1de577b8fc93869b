#pragma once

#include "audio/InputDevice.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The input devices of the sound server: its sources, monitors excluded. Every query is
// synchronous: it blocks the calling thread for a few bounded round trips to the server (at most
// a few seconds when the server does not answer) and may be called from any thread. A server that
// cannot be reached has no devices.
namespace parlino::AudioDeviceHelper {

// Every input, in the server's order.
std::vector<InputDevice> availableInputDevices();
// The same, telling a server that did not answer (nothing) from one that listed no input.
std::optional<std::vector<InputDevice>> listedInputDevices();
// The device exists, is an input (not a monitor) and has at least one channel.
bool isDeviceUsable(std::uint32_t id);
// The default source when usable; else the first other usable input; else none.
std::optional<std::uint32_t> defaultUsableInputDeviceID();
// The first input whose uid equals `uid`.
std::optional<std::uint32_t> deviceID(const QString& uid);
// With a non-empty uid: that device when usable, else none (never the default instead). With
// none or an empty uid: defaultUsableInputDeviceID().
std::optional<std::uint32_t> usableInputDeviceID(const std::optional<QString>& preferredDeviceUID);
// The rate the source runs at; 0 when it is not usable. (A source has one rate: its stream rate
// and its nominal rate are the same value.)
double actualInputStreamSampleRate(std::uint32_t id);
double currentInputSampleRate(std::uint32_t id);
// The device's transport as a four-character code (audio/DeviceDiagnostics.h); 0 when unknown.
std::uint32_t transportType(std::uint32_t id);
// "<name>" uid=<uid> transport=<text> nominalRate=<rate>Hz id=<id>
QString deviceDiagnostics(std::uint32_t id);

// Calls `onChange` on the main thread once per change of the list of inputs or of the default
// input. A later call replaces the closure; there is never more than one listener.
void observeDeviceChanges(std::function<void()> onChange);

} // namespace parlino::AudioDeviceHelper
