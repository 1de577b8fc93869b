#pragma once

#include "control/HotkeyBackend.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace parlino::testing {

// A hotkey backend that records what it is asked to do and lets a test deliver events as the
// platform would. Results of start() and grabShortcut() are set by the test.
class FakeHotkeyBackend final : public HotkeyBackend {
public:
    bool start(EventHandler handler) override;
    void stop() override;
    HotkeyGrabResult grabShortcut(std::uint16_t keyCode, std::uint64_t modifiers) override;
    void setCancelKeyGrabbed(bool grabbed) override;
    void setSkipKeysGrabbed(bool grabbed) override;

    // Hands `event` to the handler as the platform thread would; returns whether it was
    // swallowed. An event arriving while not started passes.
    bool deliver(const HotkeyEvent& event);

    bool startResult = true;
    HotkeyGrabResult grabResult = HotkeyGrabResult::grabbed;
    // Combinations (key code, modifiers) that another client holds: their grab is taken, whatever
    // grabResult says.
    std::set<std::pair<std::uint16_t, std::uint64_t>> heldElsewhere;
    // Key codes this keyboard has no key for: their grab fails whatever grabResult says.
    std::set<std::uint16_t> missingKeys;
    // "start", "stop", "grab <keyCode> <modifiers in hex>", "cancel keys on|off",
    // "skip keys on|off", in call order.
    std::vector<std::string> calls;

private:
    EventHandler m_handler;
};

} // namespace parlino::testing
