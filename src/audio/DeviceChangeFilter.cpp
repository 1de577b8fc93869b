/*
 * Tracks known input and monitor indices and the default source name, turning server events into
 * yes/no answers about whether the input list changed.
 */
#include "audio/DeviceChangeFilter.h"

namespace parlino {

void DeviceChangeFilter::reset(const std::vector<std::uint32_t>& inputs,
                               const std::vector<std::uint32_t>& monitors,
                               const QString& defaultSourceName) {
    // Building sets from the listings drops duplicate indices.
    m_inputs = {inputs.begin(), inputs.end()};
    m_monitors = {monitors.begin(), monitors.end()};
    m_defaultSourceName = defaultSourceName;
}

bool DeviceChangeFilter::isUnknown(std::uint32_t index) const {
    return !m_inputs.contains(index) && !m_monitors.contains(index);
}

bool DeviceChangeFilter::sourceSeen(std::uint32_t index, bool isMonitor) {
    if (isMonitor) {
        m_monitors.insert(index);
        return false;
    }
    // insert().second is true only on an index's first sighting. Repeated new or change events for
    // it return false, and monitors never count as a change.
    return m_inputs.insert(index).second;
}

bool DeviceChangeFilter::sourceRemoved(std::uint32_t index) {
    // A monitor's removal is forgotten silently; only a known input reports a change.
    m_monitors.erase(index);
    return m_inputs.erase(index) > 0;
}

bool DeviceChangeFilter::defaultSourceSeen(const QString& name) {
    if (name == m_defaultSourceName)
        return false;
    m_defaultSourceName = name;
    return true;
}

} // namespace parlino
