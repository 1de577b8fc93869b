/*
 * Applies the input-device rules to one SourceSnapshot. inputDevices drops monitors and sources
 * without channels, and the other functions resolve an id or uid through that list or through
 * findSource's linear search. Nothing is cached: each call scans the snapshot it is given again.
 */
#include "audio/InputDeviceSelection.h"

#include "audio/DeviceDiagnostics.h"

namespace parlino::deviceselection {

std::vector<AudioDeviceHelper::InputDevice> inputDevices(const SourceSnapshot& snapshot) {
    std::vector<AudioDeviceHelper::InputDevice> devices;
    for (const auto& source : snapshot.sources) {
        // A source reporting 0 channels is skipped like a monitor.
        if (!source.isMonitor && source.channels > 0)
            devices.push_back({source.index, source.name, source.description});
    }
    return devices;
}

// A linear scan that returns the first source with the index, so with duplicates the earliest one
// wins.
const SourceRecord* findSource(const SourceSnapshot& snapshot, std::uint32_t id) {
    if (id == kInvalidIndex)
        return nullptr;
    for (const auto& source : snapshot.sources) {
        if (source.index == id)
            return &source;
    }
    return nullptr;
}

bool isUsable(const SourceSnapshot& snapshot, std::uint32_t id) {
    const auto* source = findSource(snapshot, id);
    return source && !source->isMonitor && source->channels > 0;
}

std::optional<std::uint32_t> defaultUsable(const SourceSnapshot& snapshot) {
    std::uint32_t defaultId = kInvalidIndex;
    // There is no break, so when two sources share the default name the later one wins. An empty
    // default name never matches.
    for (const auto& source : snapshot.sources) {
        if (!snapshot.defaultSourceName.isEmpty() && source.name == snapshot.defaultSourceName)
            defaultId = source.index;
    }
    // When no source carried the default name, defaultId stays kInvalidIndex and isUsable fails.
    if (isUsable(snapshot, defaultId))
        return defaultId;
    for (const auto& device : inputDevices(snapshot)) {
        // The default is skipped because it was just rejected.
        if (device.id != defaultId && isUsable(snapshot, device.id))
            return device.id;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> deviceIDForUID(const SourceSnapshot& snapshot, const QString& uid) {
    for (const auto& device : inputDevices(snapshot)) {
        if (device.uid == uid)
            return device.id;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> usableInputDeviceID(const SourceSnapshot& snapshot,
                                                 const std::optional<QString>& uid) {
    // An empty uid is treated like an absent one and falls back to the default.
    if (uid && !uid->isEmpty()) {
        const auto id = deviceIDForUID(snapshot, *uid);
        if (id && isUsable(snapshot, *id))
            return id;
        return std::nullopt;
    }
    return defaultUsable(snapshot);
}

double sampleRate(const SourceSnapshot& snapshot, std::uint32_t id) {
    // findSource is dereferenced only after isUsable has found the source.
    return isUsable(snapshot, id) ? findSource(snapshot, id)->sampleRate : 0.0;
}

QString diagnostics(const SourceSnapshot& snapshot, std::uint32_t id) {
    // Prints "invalid device (id=4294967295)".
    if (id == kInvalidIndex)
        return QStringLiteral("invalid device (id=%1)").arg(id);
    const auto* source = findSource(snapshot, id);
    const auto orUnknown = [](const QString& text) {
        return text.isEmpty() ? QStringLiteral("unknown") : text;
    };
    return deviceDiagnosticsLine(orUnknown(source ? source->description : QString()),
                                 orUnknown(source ? source->name : QString()),
                                 source ? source->transport : transport::kUnknown,
                                 sampleRate(snapshot, id), id);
}

} // namespace parlino::deviceselection
