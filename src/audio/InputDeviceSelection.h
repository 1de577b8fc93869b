#pragma once

#include "audio/InputDevice.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace parlino {

// One source as the sound server reported it.
struct SourceRecord {
    std::uint32_t index = 0;
    QString name;        // "" when unreported
    QString description; // "" when unreported
    bool isMonitor = false;
    double sampleRate = 0; // Hz
    int channels = 0;
    std::uint32_t transport = 0; // see audio/DeviceDiagnostics.h
};

// The server's sources, in its order, and the name of its default source ("" when none).
struct SourceSnapshot {
    std::vector<SourceRecord> sources;
    QString defaultSourceName;
};

// The input-device rules over one snapshot. Monitor sources (what a sink plays) are never
// inputs.
namespace deviceselection {

// The index no source ever has.
inline constexpr std::uint32_t kInvalidIndex = 0xffffffffu;

std::vector<AudioDeviceHelper::InputDevice> inputDevices(const SourceSnapshot& snapshot);
const SourceRecord* findSource(const SourceSnapshot& snapshot, std::uint32_t id);
// A listed input (not a monitor) with at least one channel.
bool isUsable(const SourceSnapshot& snapshot, std::uint32_t id);
// The default source when usable; else the first other usable input in the server's order.
std::optional<std::uint32_t> defaultUsable(const SourceSnapshot& snapshot);
// The first input whose uid (source name) equals `uid`.
std::optional<std::uint32_t> deviceIDForUID(const SourceSnapshot& snapshot, const QString& uid);
// A non-empty `uid`: that input when usable, with no fall-back. Otherwise defaultUsable().
std::optional<std::uint32_t> usableInputDeviceID(const SourceSnapshot& snapshot,
                                                 const std::optional<QString>& uid);
// The source's sample rate in Hz; 0 when it is not usable.
double sampleRate(const SourceSnapshot& snapshot, std::uint32_t id);
// The diagnostics line of a source; "unknown" name and uid when it is not listed.
QString diagnostics(const SourceSnapshot& snapshot, std::uint32_t id);

} // namespace deviceselection
} // namespace parlino
