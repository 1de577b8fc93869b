#pragma once

#include "control/DeliveryPlatform.h"
#include "fakes/CallLog.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace parlino::testing {

// A recording DeliveryPlatform. Requests are recorded in a CallLog as "clipboard:<text>",
// "primary:<text>", "paste:Ctrl+V" (or the keystroke asked for), "begin typing",
// "type:<character>" and "end typing". Thread-safe: typing calls arrive on a worker thread.
class FakeDeliveryPlatform final : public DeliveryPlatform {
public:
    explicit FakeDeliveryPlatform(std::shared_ptr<CallLog> log);

    QString clipboardText() const;
    // The modifier flags that were held at each typed character.
    std::vector<std::uint64_t> modifiersWhileTyping() const;

    void setFocusedWindow(std::optional<WindowClass> window);
    void setHeldModifiers(std::uint64_t flags) { m_heldModifiers = flags; }
    void setClipboardAccepts(bool accepts);
    void setKeyInjection(KeyInjection result);
    void setTypingAvailable(bool available);
    // Called (on the typing thread) after each typed character with its index.
    void setAfterTyping(std::function<void(int index)> hook);

    bool setClipboardText(const QString& text) override;
    void setPrimarySelectionText(const QString& text) override;
    std::optional<WindowClass> focusedWindowClass() override;
    std::uint64_t heldModifierFlags() override { return m_heldModifiers; }
    KeyInjection pressPasteKeystroke(PasteKeystroke keystroke) override;
    bool beginTyping() override;
    bool typeCharacter(QStringView character) override;
    void endTyping() override;

private:
    std::shared_ptr<CallLog> m_log;
    std::atomic<std::uint64_t> m_heldModifiers{0};
    mutable std::mutex m_mutex;
    QString m_clipboard;
    std::vector<std::uint64_t> m_modifiersWhileTyping;
    std::optional<WindowClass> m_window;
    bool m_clipboardAccepts = true;
    KeyInjection m_keyInjection = KeyInjection::sent;
    bool m_typingAvailable = true;
    int m_typed = 0;
    std::function<void(int)> m_afterTyping;
};

} // namespace parlino::testing
