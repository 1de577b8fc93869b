#include "control/HotkeyDecision.h"

#include "control/VirtualKey.h"

namespace parlino {
namespace {

bool holdsAll(std::uint64_t flags, std::uint64_t required) {
    return (flags & required) == required;
}

HotkeyDecision pass(bool hotkeyIsPressed) {
    return {false, HotkeyAction::none, hotkeyIsPressed};
}

HotkeyDecision swallow(HotkeyAction action, bool hotkeyIsPressed) {
    return {true, action, hotkeyIsPressed};
}

// One action per physical press: the first qualifying event of a press sets the latch and fires;
// any further one before the release is swallowed silently.
HotkeyDecision pressStep(const HotkeySnapshot& snapshot, bool hotkeyIsPressed) {
    if (hotkeyIsPressed)
        return swallow(HotkeyAction::none, true);
    return swallow(snapshot.isRecording ? HotkeyAction::recordStop : HotkeyAction::recordStart,
                   true);
}

// The release of the shortcut's key. Only a release whose press was swallowed is swallowed: an
// application that saw the key go down must see it come up, or it keeps the key held.
HotkeyDecision releaseStep(bool hotkeyIsPressed) {
    return {hotkeyIsPressed, HotkeyAction::none, false};
}

HotkeyDecision decideFlagsChanged(const HotkeyEvent& event, const HotkeySnapshot& snapshot,
                                  bool hotkeyIsPressed) {
    if (event.keyCode != snapshot.hotkeyCode)
        return pass(hotkeyIsPressed);
    // The key's own release is told from its press by the event, not by the held flags: with
    // another key of the same modifier held, the flags still carry it after the release.
    if (!event.isPress)
        return releaseStep(hotkeyIsPressed);
    if (!holdsAll(event.flags, snapshot.hotkeyModifiers))
        return pass(hotkeyIsPressed);
    return pressStep(snapshot, hotkeyIsPressed);
}

bool isSkipKey(std::uint16_t keyCode) {
    return keyCode == VirtualKey::Return || keyCode == VirtualKey::ANSI_KeypadEnter;
}

HotkeyDecision decideKeyDown(const HotkeyEvent& event, const HotkeySnapshot& snapshot,
                             bool hotkeyIsPressed) {
    const auto key = event.keyCode;
    if (snapshot.isProcessing) {
        if (isSkipKey(key) && (event.flags & skipBlockingModifierMask) == 0) {
            return swallow(event.isAutoRepeat ? HotkeyAction::none : HotkeyAction::skipProcessing,
                           hotkeyIsPressed);
        }
    } else if (key == VirtualKey::Escape && snapshot.isRecording) {
        return swallow(HotkeyAction::cancel, hotkeyIsPressed);
    }
    // A typing that runs (of an earlier dictation's text) stops on Escape; the Escape that
    // cancels a recording leaves it alone.
    if (key == VirtualKey::Escape && snapshot.isTyping)
        return swallow(HotkeyAction::stopTyping, hotkeyIsPressed);

    // A superset match: further modifiers, Caps Lock and the numeric-pad bit may be held too.
    if (key != snapshot.hotkeyCode || !holdsAll(event.flags, snapshot.hotkeyModifiers))
        return pass(hotkeyIsPressed);
    if (event.isAutoRepeat)
        return swallow(HotkeyAction::none, hotkeyIsPressed);
    return pressStep(snapshot, hotkeyIsPressed);
}

} // namespace

HotkeyDecision decideHotkeyEvent(const HotkeyEvent& event, const HotkeySnapshot& snapshot,
                                 bool hotkeyIsPressed) {
    switch (event.type) {
    case HotkeyEvent::Type::flagsChanged:
        return decideFlagsChanged(event, snapshot, hotkeyIsPressed);
    case HotkeyEvent::Type::keyUp:
        if (event.keyCode == snapshot.hotkeyCode)
            return releaseStep(hotkeyIsPressed);
        return pass(hotkeyIsPressed);
    case HotkeyEvent::Type::keyDown:
        return decideKeyDown(event, snapshot, hotkeyIsPressed);
    }
    return pass(hotkeyIsPressed);
}

} // namespace parlino
