#pragma once

#include "control/DeliveryPlatform.h"

#include <memory>

namespace parlino::x11 {

// Text delivery on an X11 desktop: the clipboard and the primary selection through QClipboard
// (needs a QGuiApplication), the focused window's WM_CLASS, the modifier state and synthetic key
// events through XTest on an X connection of its own. The connection is opened from $DISPLAY on
// first use, and again on a later call when that failed; its X errors are trapped, never fatal.
// Threading as DeliveryPlatform states: the connection is used by one caller at a time.
class X11DeliveryPlatform final : public DeliveryPlatform {
public:
    X11DeliveryPlatform();
    ~X11DeliveryPlatform() override;

    bool setClipboardText(const QString& text) override;
    void setPrimarySelectionText(const QString& text) override;
    std::optional<WindowClass> focusedWindowClass() override;
    std::uint64_t heldModifierFlags() override;
    KeyInjection pressPasteKeystroke(PasteKeystroke keystroke) override;
    bool beginTyping() override;
    bool typeCharacter(QStringView character) override;
    void endTyping() override;

private:
    struct Connection;
    // Null when no X display with XTest can be reached.
    Connection* connection();

    std::unique_ptr<Connection> m_connection;
};

} // namespace parlino::x11
