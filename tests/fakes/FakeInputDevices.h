#pragma once

#include "speech/InputDeviceQueries.h"

#include <mutex>
#include <optional>
#include <vector>

namespace parlino::testing {

// A fixed set of input devices: each has a UID and a transport; one of them may be the system
// default. Device ids are positions in the list, from 1.
class FakeInputDevices final : public InputDeviceQueries {
public:
    struct Device {
        QString uid;
        bool bluetooth = false;
    };

    void setDevices(std::vector<Device> devices, std::optional<QString> defaultUID) {
        std::lock_guard lock(m_mutex);
        m_devices = std::move(devices);
        m_defaultUID = std::move(defaultUID);
    }

    std::optional<DeviceID>
    usableInputDeviceID(const std::optional<QString>& preferredDeviceUID) const override {
        std::lock_guard lock(m_mutex);
        const bool preferred = preferredDeviceUID && !preferredDeviceUID->isEmpty();
        const auto uid = preferred ? preferredDeviceUID : m_defaultUID;
        for (std::size_t i = 0; uid && i < m_devices.size(); ++i)
            if (m_devices[i].uid == *uid)
                return static_cast<DeviceID>(i + 1);
        return std::nullopt;
    }

    bool isBluetooth(DeviceID device) const override {
        std::lock_guard lock(m_mutex);
        return device >= 1 && device <= m_devices.size() && m_devices[device - 1].bluetooth;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Device> m_devices;
    std::optional<QString> m_defaultUID;
};

} // namespace parlino::testing
