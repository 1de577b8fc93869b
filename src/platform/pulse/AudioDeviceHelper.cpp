/*
 * Each query fetches a fresh source snapshot from the sound server and hands it to a
 * deviceselection function, so nothing is kept between calls and two calls in a row may see
 * different server states. Most queries treat an unreachable server as an empty snapshot;
 * listedInputDevices instead reports that case as nullopt. observeDeviceChanges only forwards its
 * closure to the shared engine.
 */
#include "platform/pulse/AudioDeviceHelper.h"

#include "platform/pulse/SharedAudioEngine.h"
#include "platform/pulse/SourceSnapshot.h"

namespace parlino::AudioDeviceHelper {
namespace {

// The snapshot of the moment, or an empty one when the server cannot be reached.
SourceSnapshot snapshot() {
    return pulse::fetchSourceSnapshot().value_or(SourceSnapshot{});
}

} // namespace

std::vector<InputDevice> availableInputDevices() {
    return deviceselection::inputDevices(snapshot());
}

std::optional<std::vector<InputDevice>> listedInputDevices() {
    // Fetched directly rather than through snapshot(), so a failed fetch stays distinct from a
    // server that lists no input.
    const std::optional<SourceSnapshot> answer = pulse::fetchSourceSnapshot();
    if (!answer)
        return std::nullopt;
    return deviceselection::inputDevices(*answer);
}

bool isDeviceUsable(std::uint32_t id) {
    return deviceselection::isUsable(snapshot(), id);
}

std::optional<std::uint32_t> defaultUsableInputDeviceID() {
    return deviceselection::defaultUsable(snapshot());
}

std::optional<std::uint32_t> deviceID(const QString& uid) {
    return deviceselection::deviceIDForUID(snapshot(), uid);
}

std::optional<std::uint32_t> usableInputDeviceID(const std::optional<QString>& preferredDeviceUID) {
    return deviceselection::usableInputDeviceID(snapshot(), preferredDeviceUID);
}

double actualInputStreamSampleRate(std::uint32_t id) {
    return deviceselection::sampleRate(snapshot(), id);
}

// Same computation as actualInputStreamSampleRate, so both return the same value for any id.
double currentInputSampleRate(std::uint32_t id) {
    return deviceselection::sampleRate(snapshot(), id);
}

std::uint32_t transportType(std::uint32_t id) {
    // Kept in a named local because findSource returns a pointer that is read on the next line.
    const auto current = snapshot();
    const auto* source = deviceselection::findSource(current, id);
    // An id missing from the snapshot yields 0, and so does every id when the server cannot be
    // reached.
    return source ? source->transport : 0;
}

QString deviceDiagnostics(std::uint32_t id) {
    return deviceselection::diagnostics(snapshot(), id);
}

void observeDeviceChanges(std::function<void()> onChange) {
    pulse::SharedAudioEngine::engine().setDeviceListListener(std::move(onChange));
}

} // namespace parlino::AudioDeviceHelper
