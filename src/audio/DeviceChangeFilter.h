#pragma once

#include <QString>

#include <cstdint>
#include <set>
#include <vector>

namespace parlino {

// Turns the sound server's source and server events into changes of the input-device list:
// an input appearing or disappearing, or another default source. Monitors are tracked only so
// that their events need no look-up. Events may come in any order (a "change" can precede the
// "new" of a source): whatever is first seen of an unknown input counts as its arrival.
// Not thread-safe: used on the audio thread only.
class DeviceChangeFilter {
public:
    // Starts over from a full listing.
    void reset(const std::vector<std::uint32_t>& inputs, const std::vector<std::uint32_t>& monitors,
               const QString& defaultSourceName);

    // Neither an input nor a monitor seen so far: its kind must be looked up.
    bool isUnknown(std::uint32_t index) const;
    // A source was seen (looked up after a new or change event). True when it is an input that
    // was not known: the list changed.
    bool sourceSeen(std::uint32_t index, bool isMonitor);
    // True when a known input went away.
    bool sourceRemoved(std::uint32_t index);
    // True when the default source is another one than before.
    bool defaultSourceSeen(const QString& name);

private:
    std::set<std::uint32_t> m_inputs;
    std::set<std::uint32_t> m_monitors;
    QString m_defaultSourceName;
};

} // namespace parlino
