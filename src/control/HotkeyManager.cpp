/*
 * Drives the global shortcut on a platform backend. Main-thread setters write atomics that the
 * backend's event handler reads on its own thread. Under the latch lock, each event goes through
 * decideHotkeyEvent, and any resulting action is posted back to the main thread, where runAction
 * calls the matching callback. Callbacks and shortcut must be set before registerHotkey. The
 * Escape and Return grabs follow the recording, processing and typing flags only while registered.
 */
#include "control/HotkeyManager.h"

#include "common/Logging.h"
#include "common/MainThread.h"

namespace parlino {

HotkeyManager::HotkeyManager(std::unique_ptr<HotkeyBackend> backend)
    : m_backend(std::move(backend))
    , m_lifetime(std::make_shared<const HotkeyManager*>(this)) {}

HotkeyManager::~HotkeyManager() {
    // Stops the backend, so the handler, which captures this, is no longer called once destruction
    // proceeds.
    unregister();
}

void HotkeyManager::setCallbacks(Callbacks callbacks) {
    onRecordStart = std::move(callbacks.onRecordStart);
    onRecordStop = std::move(callbacks.onRecordStop);
    onCancel = std::move(callbacks.onCancel);
    onSkipProcessing = std::move(callbacks.onSkipProcessing);
    onStopTyping = std::move(callbacks.onStopTyping);
}

bool HotkeyManager::registerHotkey() {
    // The backend must be stopped before it is started again, so any earlier registration is torn
    // down first.
    unregister();
    // Clears a latch left set by a press whose release was never seen, which would otherwise
    // swallow the next press silently.
    m_hotkeyIsPressed.store(false);
    m_lastRegistrationResult = HotkeyGrabResult::unavailable;
    if (!m_backend->start([this](const HotkeyEvent& event) { return handleEvent(event); }))
        return false;
    const auto keyCode = hotkeyCode();
    m_lastRegistrationResult = m_backend->grabShortcut(keyCode, hotkeyModifiers());
    if (m_lastRegistrationResult != HotkeyGrabResult::grabbed) {
        // A failed grab leaves nothing connected and m_isRegistered false.
        m_backend->stop();
        return false;
    }
    m_isRegistered = true;
    // Runs only after m_isRegistered is set, because updateKeyGrabs does nothing before that; it
    // applies the flags set while unregistered.
    updateKeyGrabs();
    qCDebug(lcHotkey, "Global key grab registered (keyCode=%hu)", keyCode);
    return true;
}

void HotkeyManager::unregister() {
    m_backend->stop();
    // Stopping released every grab, so the cached states are cleared and the next registration
    // grabs again as needed.
    m_cancelKeyGrabbed = false;
    m_skipKeysGrabbed = false;
    m_hotkeyIsPressed.store(false);
    m_isRegistered = false;
}

void HotkeyManager::setRecording(bool recording) {
    m_isRecording.store(recording);
    updateKeyGrabs();
}

void HotkeyManager::setProcessing(bool processing) {
    m_isProcessing.store(processing);
    updateKeyGrabs();
}

void HotkeyManager::setTyping(bool typing) {
    m_isTyping.store(typing);
    updateKeyGrabs();
}

// Escape and Return are grabbed only while they can act, so that they otherwise never detour
// through this process.
void HotkeyManager::updateKeyGrabs() {
    if (!m_isRegistered)
        return;
    // Escape can act while recording (cancel) or typing (stop typing), matching decideKeyDown. The
    // backend is called only when the wanted state changes.
    if (const bool wanted = isRecording() || isTyping(); wanted != m_cancelKeyGrabbed) {
        m_backend->setCancelKeyGrabbed(wanted);
        m_cancelKeyGrabbed = wanted;
    }
    if (const bool wanted = isProcessing(); wanted != m_skipKeysGrabbed) {
        m_backend->setSkipKeysGrabbed(wanted);
        m_skipKeysGrabbed = wanted;
    }
}

bool HotkeyManager::handleEvent(const HotkeyEvent& event) {
    const HotkeySnapshot snapshot{
        .isRecording = m_isRecording.load(),
        .isProcessing = m_isProcessing.load(),
        .hotkeyCode = m_hotkeyCode.load(),
        .hotkeyModifiers = m_hotkeyModifiers.load(),
        .isTyping = m_isTyping.load(),
    };
    // The latch is read and stored under one lock, so two events racing on the backend thread
    // cannot both fire an action for one press.
    const auto decision = m_hotkeyIsPressed.withLock([&](bool& hotkeyIsPressed) {
        const auto decided = decideHotkeyEvent(event, snapshot, hotkeyIsPressed);
        hotkeyIsPressed = decided.hotkeyIsPressed;
        return decided;
    });
    if (decision.action != HotkeyAction::none) {
        // The handler must not block the keyboard, so the action runs later on the main thread
        // instead of here.
        postToMainThread([lifetime = std::weak_ptr(m_lifetime), action = decision.action] {
            if (const auto manager = lifetime.lock())
                (*manager)->runAction(action);
        });
    }
    return decision.swallow;
}

void HotkeyManager::runAction(HotkeyAction action) const {
    const std::function<void()>* callback = nullptr;
    switch (action) {
    case HotkeyAction::recordStart:
        callback = &onRecordStart;
        break;
    case HotkeyAction::recordStop:
        callback = &onRecordStop;
        break;
    case HotkeyAction::cancel:
        callback = &onCancel;
        break;
    case HotkeyAction::skipProcessing:
        callback = &onSkipProcessing;
        break;
    case HotkeyAction::stopTyping:
        callback = &onStopTyping;
        break;
    case HotkeyAction::none:
        return;
    }
    // An action whose callback was never set is dropped.
    if (*callback)
        (*callback)();
}

} // namespace parlino
