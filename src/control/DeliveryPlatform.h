#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace parlino {

// The X11 WM_CLASS of a top-level window: its instance and class names.
struct WindowClass {
    QString instance;
    QString className;

    bool operator==(const WindowClass&) const = default;
};

// The keystroke that makes the focused application paste the clipboard.
enum class PasteKeystroke {
    ctrlV,
    ctrlShiftV,  // most terminal emulators
    shiftInsert, // terminals that paste the primary selection on Shift+Insert
};

// How an attempt to send synthetic key events ended.
enum class KeyInjection {
    sent,
    unavailable, // no synthetic key events can be made at all (no display, no XTest)
    noKey,       // a key of the keystroke has no key code
};

// What text delivery needs from the desktop: the clipboard, the focused window, the state of
// the modifier keys, and synthetic key events. Implemented on X11 (platform/x11) and by a
// recording fake in the tests.
//
// Threading: typing (beginTyping, typeCharacter, endTyping) may run on a worker thread, every
// other member on the main thread. The caller never overlaps two calls.
class DeliveryPlatform {
public:
    virtual ~DeliveryPlatform() = default;

    // Puts `text` on the clipboard; true when the clipboard now holds it.
    virtual bool setClipboardText(const QString& text) = 0;
    // Puts `text` in the primary selection, which some terminals paste on Shift+Insert.
    virtual void setPrimarySelectionText(const QString& text) = 0;

    // The class of the window that has the keyboard focus; nothing when no window has it.
    virtual std::optional<WindowClass> focusedWindowClass() = 0;

    // The modifier keys held now, as CoreGraphics event flags (EventFlag in VirtualKey.h).
    virtual std::uint64_t heldModifierFlags() = 0;

    // Presses and releases `keystroke`.
    virtual KeyInjection pressPasteKeystroke(PasteKeystroke keystroke) = 0;

    // Typing: beginTyping once, then typeCharacter for each user-perceived character (one
    // grapheme cluster, possibly several code points), then endTyping. beginTyping returns false
    // when no synthetic key events can be made. typeCharacter blocks until the character's key
    // events were sent and paced; false when one of its code points could not be typed.
    // endTyping undoes whatever typing changed (temporary key bindings).
    virtual bool beginTyping() = 0;
    virtual bool typeCharacter(QStringView character) = 0;
    virtual void endTyping() = 0;
};

} // namespace parlino
