/*
 * Records each backend request as a string in `calls` and answers with the results the test set.
 * start() keeps the handler only when startResult is true and stop() drops it. deliver() passes
 * events to whatever handler is kept, so events before a successful start or after stop are not
 * swallowed.
 */
#include "fakes/FakeHotkeyBackend.h"

#include <cstdio>

namespace parlino::testing {

bool FakeHotkeyBackend::start(EventHandler handler) {
    calls.emplace_back("start");
    if (startResult)
        m_handler = std::move(handler);
    return startResult;
}

void FakeHotkeyBackend::stop() {
    calls.emplace_back("stop");
    m_handler = nullptr;
}

HotkeyGrabResult FakeHotkeyBackend::grabShortcut(std::uint16_t keyCode, std::uint64_t modifiers) {
    char call[64];
    std::snprintf(call, sizeof call, "grab %u %#llx", unsigned{keyCode},
                  static_cast<unsigned long long>(modifiers));
    calls.emplace_back(call);
    // A missing key takes priority over heldElsewhere and grabResult: a key code in both sets
    // still answers noSuchKey.
    if (missingKeys.contains(keyCode))
        return HotkeyGrabResult::noSuchKey;
    if (heldElsewhere.contains({keyCode, modifiers}))
        return HotkeyGrabResult::taken;
    return grabResult;
}

void FakeHotkeyBackend::setCancelKeyGrabbed(bool grabbed) {
    calls.push_back(grabbed ? "cancel keys on" : "cancel keys off");
}

void FakeHotkeyBackend::setSkipKeysGrabbed(bool grabbed) {
    calls.push_back(grabbed ? "skip keys on" : "skip keys off");
}

bool FakeHotkeyBackend::deliver(const HotkeyEvent& event) {
    return m_handler && m_handler(event);
}

} // namespace parlino::testing
