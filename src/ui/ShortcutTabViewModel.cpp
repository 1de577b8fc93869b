/*
 * Runs the Shortcut tab's capture cycle. startCapture asks the controller to mark a capture open,
 * unregisters the global shortcut, installs recorder callbacks tagged with the current capture
 * generation and takes the keyboard. The callbacks reach handleModifiers and handleKey on the main
 * loop. handleKey either keeps a refusal and restarts the recorder, or ends the capture and stores
 * the combination through storeAndRegister. endCapture advances the generation so late callbacks
 * are dropped. Every visible change is announced through captureChanged, which QML uses to reread
 * all the capture properties together.
 */
#include "ui/ShortcutTabViewModel.h"

#include "common/Logging.h"
#include "common/MainThread.h"
#include "control/AppSettings.h"
#include "control/AppState.h"
#include "control/GlobalShortcut.h"
#include "control/HotkeyRecorder.h"
#include "control/KeyNames.h"
#include "ui/SettingsRules.h"
#include "ui/SettingsViewModel.h"

namespace parlino {

ShortcutTabViewModel::ShortcutTabViewModel(AppState& appState, AppSettings& settings,
                                           SettingsOperations operations, HotkeyRecorder* recorder,
                                           QObject* parent)
    : QObject(parent)
    , m_appState(&appState)
    , m_settings(&settings)
    , m_operations(std::move(operations))
    , m_recorder(recorder) {
    // Forwarding these signals refreshes the QML properties that depend on the settings and the
    // controller, without copying their values here.
    connect(&settings, &AppSettings::hotkeyDisplayNameChanged, this,
            &ShortcutTabViewModel::hotkeyDisplayNameChanged);
    connect(&appState, &AppState::canCaptureShortcutChanged, this,
            &ShortcutTabViewModel::captureChanged);
    connect(&appState, &AppState::takenShortcutNameChanged, this,
            &ShortcutTabViewModel::takenNoticeChanged);
}

ShortcutTabViewModel::~ShortcutTabViewModel() {
    // A capture still running at destruction must release the keyboard and close the capture with
    // the controller, or the controller would keep the shortcut unregistered.
    if (m_capturing && m_recorder) {
        m_recorder->stopRecording();
        if (m_operations.setShortcutCaptureActive)
            m_operations.setShortcutCaptureActive(false);
    }
    // The recorder outlives this object, so its callbacks are cleared to stop it posting work
    // here; already posted work is guarded by the QPointer.
    if (m_recorder) {
        m_recorder->onKeyRecorded = nullptr;
        m_recorder->onModifiersChanged = nullptr;
    }
}

QString ShortcutTabViewModel::hotkeyDisplayName() const {
    return m_settings ? m_settings->hotkeyDisplayName() : QString();
}

QString ShortcutTabViewModel::captureHint() const {
    return m_capturing ? settings::captureHintFor(m_heldModifiers, m_refusal).text : QString();
}

bool ShortcutTabViewModel::captureHintEmphasised() const {
    return settings::captureHintFor(m_heldModifiers, m_refusal).emphasised;
}

QString ShortcutTabViewModel::captureButtonText() const {
    return settings::text::captureButton(m_capturing);
}

bool ShortcutTabViewModel::captureEnabled() const {
    // Cancelling is always possible; a new capture needs a recorder and no dictation in its start,
    // recording or stop.
    if (m_capturing)
        return true;
    return m_recorder && m_appState && m_appState->canCaptureShortcut();
}

QString ShortcutTabViewModel::note() const {
    // The recording message comes first, but only outside a capture; a running capture falls
    // through to the missing-recorder text or the stored note.
    if (!m_capturing && m_appState && !m_appState->canCaptureShortcut())
        return settings::text::captureDisabledWhileRecording();
    if (!m_recorder)
        return settings::text::captureUnavailable();
    return m_note;
}

bool ShortcutTabViewModel::noteIsError() const {
    // Mirrors note(): the recording message is not an error, a missing recorder always is, and
    // otherwise the flag stored with the last note decides.
    if (!m_capturing && m_appState && !m_appState->canCaptureShortcut())
        return false;
    return !m_recorder || m_noteIsError;
}

QString ShortcutTabViewModel::takenNotice() const {
    return m_appState ? settings::takenShortcutNotice(m_appState->takenShortcutName()) : QString();
}

bool ShortcutTabViewModel::showsKeyboardAccessButton() const {
    return bool(m_operations.requestHotkeyPermissions);
}

QString ShortcutTabViewModel::shortcutBehavior() const {
    return settings::text::shortcutBehavior();
}

QString ShortcutTabViewModel::keyboardAccessButtonText() const {
    return settings::text::requestKeyboardAccessButton();
}

void ShortcutTabViewModel::toggleCapture() {
    if (m_capturing)
        stopCapture();
    else
        startCapture();
}

void ShortcutTabViewModel::startCapture() {
    // captureEnabled() is false without a recorder, so m_recorder is non-null from here on.
    if (m_capturing || !captureEnabled())
        return;
    // The controller refuses while a dictation starts, records or stops.
    if (m_operations.setShortcutCaptureActive && !m_operations.setShortcutCaptureActive(true))
        return;
    m_capturing = true;
    m_heldModifiers = 0;
    m_refusal.reset();
    m_note.clear();
    // Each start gets a new generation, so callbacks posted for an earlier capture no longer
    // match.
    ++m_captureGeneration;
    // Without unregistering, pressing the default combination to record it would also fire the
    // global shortcut.
    if (m_appState)
        m_appState->hotkeyManager().unregister();
    // The callbacks are installed before startRecording so that they already carry this capture's
    // generation when the recorder reports anything.
    installCallbacks();
    if (m_recorder->startRecording()) {
        qCInfo(lcHotkey) << "Settings: shortcut capture started";
        Q_EMIT captureChanged();
        return;
    }
    // The keyboard could not be taken: back to Idle with the stored shortcut registered again.
    qCWarning(lcHotkey) << "Settings: the shortcut capture could not take the keyboard";
    // The capture is closed with the controller first so that registering the stored shortcut is
    // no longer held back.
    endCapture();
    // The permission request, when it is given, takes the place of applyStoredShortcut.
    if (m_operations.requestHotkeyPermissions)
        m_operations.requestHotkeyPermissions();
    else
        applyStoredShortcut();
    setNote(settings::text::captureUnavailable(), true);
}

void ShortcutTabViewModel::stopCapture() {
    if (!m_capturing)
        return;
    // m_recorder is non-null here, because a capture only starts with a recorder.
    m_recorder->stopRecording();
    endCapture();
    applyStoredShortcut();
    qCInfo(lcHotkey) << "Settings: shortcut capture cancelled";
    Q_EMIT captureChanged();
}

void ShortcutTabViewModel::resetToDefault() {
    if (!m_settings)
        return;
    // During a capture only the values are stored. For example, a reset during a capture stores
    // Alt+Space, and cancelling then registers it through stopCapture.
    if (!m_capturing) {
        storeAndRegister(settings::defaultHotkeyKeyCode, settings::defaultHotkeyModifiers);
        return;
    }
    m_settings->setHotkeyKeyCode(settings::defaultHotkeyKeyCode);
    m_settings->setHotkeyModifiers(settings::defaultHotkeyModifiers);
}

void ShortcutTabViewModel::requestKeyboardAccess() {
    if (!m_operations.requestHotkeyPermissions || m_capturing)
        return;
    bool failed = false;
    // keyboardAccessResultText sets `failed`, which marks the note as an error.
    const QString text = SettingsViewModel::keyboardAccessResultText(
        m_operations.requestHotkeyPermissions(), &failed);
    setNote(text, failed);
}

void ShortcutTabViewModel::installCallbacks() {
    // The QPointer makes posted work do nothing when this object has been deleted before the main
    // loop runs it.
    const QPointer<ShortcutTabViewModel> self(this);
    const std::uint64_t generation = m_captureGeneration;
    m_recorder->onModifiersChanged = [self, generation](std::uint32_t modifiers) {
        // The work runs on a later turn of the main loop rather than inside the recorder's call.
        postToMainThread([self, generation, modifiers] {
            if (self)
                self->handleModifiers(generation, modifiers);
        });
    };
    m_recorder->onKeyRecorded = [self, generation](int keyCode, std::uint32_t modifiers) {
        postToMainThread([self, generation, keyCode, modifiers] {
            if (self)
                self->handleKey(generation, keyCode, modifiers);
        });
    };
}

void ShortcutTabViewModel::handleModifiers(std::uint64_t generation, std::uint32_t modifiers) {
    if (!m_capturing || generation != m_captureGeneration)
        return;
    // Masking drops bits the recorder does not record, so a change only in those bits emits
    // nothing.
    modifiers &= HotkeyRecorder::recordedModifierMask;
    if (modifiers == m_heldModifiers)
        return;
    m_heldModifiers = modifiers;
    Q_EMIT captureChanged();
}

void ShortcutTabViewModel::handleKey(std::uint64_t generation, int keyCode,
                                     std::uint32_t modifiers) {
    if (!m_capturing || generation != m_captureGeneration || !m_settings)
        return;
    modifiers &= HotkeyRecorder::recordedModifierMask;
    // A key has arrived, so the hint no longer shows held modifiers.
    m_heldModifiers = 0;
    // Without a refusal rule every combination is accepted.
    if (m_operations.shortcutRefusal) {
        if (std::optional<QString> refusal = m_operations.shortcutRefusal(keyCode, modifiers)) {
            // The capture goes on: the user presses another combination or cancels.
            qCInfo(lcHotkey) << "Settings: captured shortcut refused:" << *refusal;
            m_refusal = std::move(refusal);
            // The recorder is restarted for another combination. When it cannot take the keyboard,
            // the capture ends as a cancel would, and the note reports the capture unavailable.
            if (!m_recorder->startRecording()) {
                endCapture();
                applyStoredShortcut();
                setNote(settings::text::captureUnavailable(), true);
            }
            Q_EMIT captureChanged();
            return;
        }
    }
    // Ending first lets the controller register the new shortcut in storeAndRegister.
    endCapture();
    qCInfo(lcHotkey) << "Settings: shortcut captured:"
                     << parlino::hotkeyDisplayName(std::uint16_t(keyCode), modifiers);
    storeAndRegister(keyCode, modifiers);
    Q_EMIT captureChanged();
}

void ShortcutTabViewModel::storeAndRegister(int keyCode, std::uint32_t modifiers) {
    // The previous values are kept so that a combination another application holds can be rolled
    // back.
    const int previousKeyCode = m_settings->hotkeyKeyCode();
    const uint previousModifiers = m_settings->hotkeyModifiers();
    m_settings->setHotkeyKeyCode(keyCode);
    m_settings->setHotkeyModifiers(modifiers);
    // The name is read now, before any rollback, so the report can name the refused combination.
    const QString stored = m_settings->hotkeyDisplayName();
    // Only `taken` rolls back; success or `unavailable` keeps the new values and clears a stale
    // note. For example, with Ctrl+Space stored and Alt+Space taken, Ctrl+Space is stored and
    // registered again, and the note names both.
    if (applyStoredShortcut() != HotkeyGrabResult::taken) {
        if (!m_note.isEmpty())
            setNote({}, false);
        return;
    }
    // Another application holds it: the previous shortcut stays in use.
    m_settings->setHotkeyKeyCode(previousKeyCode);
    m_settings->setHotkeyModifiers(previousModifiers);
    applyStoredShortcut();
    setNote(settings::takenShortcutReport(stored, m_settings->hotkeyDisplayName()), true);
}

void ShortcutTabViewModel::endCapture() {
    m_capturing = false;
    m_heldModifiers = 0;
    m_refusal.reset();
    // Advancing the generation again drops callbacks posted before this end.
    ++m_captureGeneration;
    if (m_operations.setShortcutCaptureActive)
        m_operations.setShortcutCaptureActive(false);
}

HotkeyGrabResult ShortcutTabViewModel::applyStoredShortcut() {
    // Without the operation, the result is `unavailable`, which storeAndRegister treats as not
    // taken and so keeps the new values.
    return m_operations.applyHotkeyFromSettings ? m_operations.applyHotkeyFromSettings()
                                                : HotkeyGrabResult::unavailable;
}

void ShortcutTabViewModel::setNote(QString text, bool isError) {
    m_note = std::move(text);
    m_noteIsError = isError;
    // note and noteIsError notify through captureChanged, so every note change must emit it.
    Q_EMIT captureChanged();
}

} // namespace parlino
