/*
 * Stands in for the platform's text delivery. Setters let a test script the focused window,
 * whether the clipboard accepts text, the key-injection result and whether typing is available.
 * Delivery calls append entries such as "clipboard:…", "paste:…" and "type:…" to the shared
 * CallLog, so their order can be checked against recorder calls. One mutex guards the state, but
 * log writes and the after-typing hook run outside it.
 */
#include "fakes/FakeDeliveryPlatform.h"

namespace parlino::testing {

FakeDeliveryPlatform::FakeDeliveryPlatform(std::shared_ptr<CallLog> log)
    : m_log(std::move(log)) {}

QString FakeDeliveryPlatform::clipboardText() const {
    std::lock_guard lock(m_mutex);
    return m_clipboard;
}

std::vector<std::uint64_t> FakeDeliveryPlatform::modifiersWhileTyping() const {
    std::lock_guard lock(m_mutex);
    return m_modifiersWhileTyping;
}

void FakeDeliveryPlatform::setFocusedWindow(std::optional<WindowClass> window) {
    std::lock_guard lock(m_mutex);
    m_window = std::move(window);
}

void FakeDeliveryPlatform::setClipboardAccepts(bool accepts) {
    std::lock_guard lock(m_mutex);
    m_clipboardAccepts = accepts;
}

void FakeDeliveryPlatform::setKeyInjection(KeyInjection result) {
    std::lock_guard lock(m_mutex);
    m_keyInjection = result;
}

void FakeDeliveryPlatform::setTypingAvailable(bool available) {
    std::lock_guard lock(m_mutex);
    m_typingAvailable = available;
}

void FakeDeliveryPlatform::setAfterTyping(std::function<void(int)> hook) {
    std::lock_guard lock(m_mutex);
    m_afterTyping = std::move(hook);
}

bool FakeDeliveryPlatform::setClipboardText(const QString& text) {
    // Logged even when refused; a refused text leaves the previous clipboard content in place.
    m_log->add("clipboard:" + text.toStdString());
    std::lock_guard lock(m_mutex);
    if (m_clipboardAccepts)
        m_clipboard = text;
    return m_clipboardAccepts;
}

void FakeDeliveryPlatform::setPrimarySelectionText(const QString& text) {
    // Primary-selection text is only logged and never stored.
    m_log->add("primary:" + text.toStdString());
}

std::optional<WindowClass> FakeDeliveryPlatform::focusedWindowClass() {
    std::lock_guard lock(m_mutex);
    return m_window;
}

KeyInjection FakeDeliveryPlatform::pressPasteKeystroke(PasteKeystroke keystroke) {
    KeyInjection result;
    {
        std::lock_guard lock(m_mutex);
        result = m_keyInjection;
    }
    // Non-sent results return without logging, so the log lists only keystrokes that counted as
    // sent.
    if (result != KeyInjection::sent)
        return result;
    switch (keystroke) {
    case PasteKeystroke::ctrlV:
        m_log->add("paste:Ctrl+V");
        break;
    case PasteKeystroke::ctrlShiftV:
        m_log->add("paste:Ctrl+Shift+V");
        break;
    case PasteKeystroke::shiftInsert:
        m_log->add("paste:Shift+Insert");
        break;
    }
    return result;
}

bool FakeDeliveryPlatform::beginTyping() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_typingAvailable)
            return false;
        // The count restarts per typing session, so the hook's index 0 is the first character
        // after this call.
        m_typed = 0;
    }
    m_log->add("begin typing");
    return true;
}

bool FakeDeliveryPlatform::typeCharacter(QStringView character) {
    m_log->add("type:" + character.toString().toStdString());
    std::function<void(int)> hook;
    int index = 0;
    {
        std::lock_guard lock(m_mutex);
        // Stores one snapshot of the held modifiers per typed character, in typing order.
        m_modifiersWhileTyping.push_back(m_heldModifiers);
        hook = m_afterTyping;
        index = m_typed++;
    }
    // The hook runs outside the lock, so it can call this object's setters (for example, to change
    // the focused window mid-typing) without deadlocking on the non-recursive mutex.
    if (hook)
        hook(index);
    return true;
}

void FakeDeliveryPlatform::endTyping() {
    // Only logged; whether a session was begun is not checked.
    m_log->add("end typing");
}

} // namespace parlino::testing
