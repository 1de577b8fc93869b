#pragma once

#include "ui/SettingsOperations.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>

namespace parlino {

class AppSettings;
class AppState;
class HotkeyRecorder;

// The settings window's Shortcut tab: the stored shortcut, and the capture of a new one through a
// HotkeyRecorder.
//
// Capture states: Idle and Capturing. A capture begins only while no recording (or its stop) runs
// and a recorder is given. While it runs the global shortcut is unregistered and the controller is
// told that a capture is open, so nothing registers it again; the recorder reports the held
// modifiers (shown as the capture hint) and then one shortcut. A shortcut the rules refuse is not
// stored: its message shows and the capture goes on. An accepted one is stored and registered; a
// combination another application holds is reported as taken and the previous shortcut is stored
// and registered again ("Reset to Default" likewise). While another application holds the stored
// shortcut the tab says so, until a working one is registered. Cancelling (the button, closing the
// window or its losing the focus) ends the capture, releases the keyboard and registers the stored
// shortcut again.
//
// Main thread only. The recorder's callbacks are handled on a later turn of the main loop; one
// that arrives after its capture ended is dropped. Holds the controller and the settings weakly;
// the recorder must outlive this object.
class ShortcutTabViewModel final : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString hotkeyDisplayName READ hotkeyDisplayName NOTIFY hotkeyDisplayNameChanged)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY captureChanged)
    Q_PROPERTY(uint heldModifiers READ heldModifiers NOTIFY captureChanged)
    // The hint beside the plate while capturing: the held modifiers (emphasised, in sky) or the
    // invitation to press a key or the last refusal (in red).
    Q_PROPERTY(QString captureHint READ captureHint NOTIFY captureChanged)
    Q_PROPERTY(bool captureHintEmphasised READ captureHintEmphasised NOTIFY captureChanged)
    Q_PROPERTY(QString captureButtonText READ captureButtonText NOTIFY captureChanged)
    Q_PROPERTY(bool captureEnabled READ captureEnabled NOTIFY captureChanged)
    // A line under the buttons: why capture is not possible, or the outcome of the last capture
    // or keyboard-access attempt; empty when there is nothing to say.
    Q_PROPERTY(QString note READ note NOTIFY captureChanged)
    Q_PROPERTY(bool noteIsError READ noteIsError NOTIFY captureChanged)
    // Under the plate while another application holds the stored shortcut; empty otherwise.
    Q_PROPERTY(QString takenNotice READ takenNotice NOTIFY takenNoticeChanged)
    // "Request Keyboard Access" cannot act while a capture holds the keyboard.
    Q_PROPERTY(bool keyboardAccessEnabled READ keyboardAccessEnabled NOTIFY captureChanged)
    Q_PROPERTY(bool showsKeyboardAccessButton READ showsKeyboardAccessButton CONSTANT)
    Q_PROPERTY(QString shortcutBehavior READ shortcutBehavior CONSTANT)
    Q_PROPERTY(QString keyboardAccessButtonText READ keyboardAccessButtonText CONSTANT)

public:
    // `recorder` may be null: then no capture can begin.
    ShortcutTabViewModel(AppState& appState, AppSettings& settings, SettingsOperations operations,
                         HotkeyRecorder* recorder, QObject* parent = nullptr);
    ~ShortcutTabViewModel() override;

    QString hotkeyDisplayName() const;
    bool isCapturing() const { return m_capturing; }
    uint heldModifiers() const { return m_heldModifiers; }
    QString captureHint() const;
    bool captureHintEmphasised() const;
    QString captureButtonText() const;
    bool captureEnabled() const;
    QString note() const;
    bool noteIsError() const;
    QString takenNotice() const;
    bool keyboardAccessEnabled() const { return !m_capturing; }
    bool showsKeyboardAccessButton() const;
    QString shortcutBehavior() const;
    QString keyboardAccessButtonText() const;

    // The capture button: cancels a running capture, else begins one.
    Q_INVOKABLE void toggleCapture();
    Q_INVOKABLE void startCapture();
    // Ends a running capture without changing the stored shortcut; nothing when none runs.
    Q_INVOKABLE void stopCapture();
    // Stores Alt+Space (even when it is stored already) and registers it, unless a capture runs:
    // the capture registers the stored shortcut when it ends. When another application holds it,
    // the previous shortcut stays, and the note says so.
    Q_INVOKABLE void resetToDefault();
    // "Request Keyboard Access": registers the shortcut again and says how that went.
    Q_INVOKABLE void requestKeyboardAccess();

Q_SIGNALS:
    void hotkeyDisplayNameChanged();
    void captureChanged();
    void takenNoticeChanged();

private:
    void installCallbacks();
    void handleModifiers(std::uint64_t generation, std::uint32_t modifiers);
    void handleKey(std::uint64_t generation, int keyCode, std::uint32_t modifiers);
    // Leaves Capturing: the controller may register the shortcut again.
    void endCapture();
    HotkeyGrabResult applyStoredShortcut();
    // Stores the shortcut and registers it; when another application holds it, the previous one
    // is stored and registered again and the note says so.
    void storeAndRegister(int keyCode, std::uint32_t modifiers);
    void setNote(QString text, bool isError);

    QPointer<AppState> m_appState;
    QPointer<AppSettings> m_settings;
    SettingsOperations m_operations;
    HotkeyRecorder* m_recorder;
    bool m_capturing = false;
    std::uint32_t m_heldModifiers = 0;
    // Advanced at each start and end of a capture; a callback of an earlier capture is dropped.
    std::uint64_t m_captureGeneration = 0;
    std::optional<QString> m_refusal; // the last refused shortcut's message, while capturing
    QString m_note;
    bool m_noteIsError = false;
};

} // namespace parlino
