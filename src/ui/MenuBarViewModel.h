#pragma once

#include "common/Cancellation.h"
#include "common/Clock.h"
#include "ui/MenuBarPanelOperations.h"
#include "ui/MenuBarPanelRules.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace parlino {

class AppSettings;
class AppState;

// What the tray panel binds to: the controller's state turned into the panel's sections, texts
// and colours by the rules of MenuBarPanelRules.h, the panel's own state (whether it has appeared,
// which history row was copied last), and the panel's actions.
//
// Main thread only. Every property notifies only when its value really changes. Holds the
// controller and the settings weakly: a panel that outlives them shows its last state and its
// actions do nothing.
class MenuBarViewModel final : public QObject {
    Q_OBJECT

    // Status card.
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY statusChanged)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY statusChanged)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY statusChanged)
    Q_PROPERTY(bool progressIndeterminate READ progressIndeterminate NOTIFY statusChanged)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY statusChanged)
    // Empty when no model button shows; `modelButtonIsDownload` picks its look.
    Q_PROPERTY(QString modelButtonTitle READ modelButtonTitle NOTIFY statusChanged)
    Q_PROPERTY(bool modelButtonIsDownload READ modelButtonIsDownload NOTIFY statusChanged)

    // Header.
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY statusChanged)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY statusChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)

    // The cards that ask the user to act.
    Q_PROPERTY(bool showsKeyboardCard READ showsKeyboardCard NOTIFY statusChanged)
    Q_PROPERTY(QString keyboardCardMessage READ keyboardCardMessage NOTIFY statusChanged)
    Q_PROPERTY(bool showsKeyboardButton READ showsKeyboardButton CONSTANT)
    Q_PROPERTY(bool showsMicrophoneCard READ showsMicrophoneCard NOTIFY statusChanged)
    Q_PROPERTY(bool showsNoInputCard READ showsNoInputCard NOTIFY statusChanged)
    Q_PROPERTY(bool showsSoundSettingsLink READ showsSoundSettingsLink CONSTANT)

    // Cloud polish notice; the text is shown even when empty.
    Q_PROPERTY(bool showsCloudNotice READ showsCloudNotice NOTIFY cloudNoticeChanged)
    Q_PROPERTY(QString cloudNoticeText READ cloudNoticeText NOTIFY cloudNoticeChanged)

    // History, newest first, and the row copied last (-1: none).
    Q_PROPERTY(QStringList history READ history NOTIFY historyChanged)
    Q_PROPERTY(int copiedIndex READ copiedIndex NOTIFY copiedIndexChanged)

    Q_PROPERTY(QString hotkeyDisplayName READ hotkeyDisplayName NOTIFY hotkeyDisplayNameChanged)
    // The shortcut hint after the name: what the shortcut does, or that another application holds
    // it (`shortcutHintWarns`, then without the Escape hint).
    Q_PROPERTY(QString shortcutHintAction READ shortcutHintAction NOTIFY shortcutHintChanged)
    Q_PROPERTY(bool shortcutHintWarns READ shortcutHintWarns NOTIFY shortcutHintChanged)
    Q_PROPERTY(bool showsShortcutHintCancel READ showsShortcutHintCancel NOTIFY shortcutHintChanged)
    Q_PROPERTY(bool showsSettingsButton READ showsSettingsButton CONSTANT)
    Q_PROPERTY(bool hasAppeared READ hasAppeared NOTIFY hasAppearedChanged)
    // The panel's fixed texts by name (see panel::text).
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // `settings` may be null: the shortcut hint then names the default shortcut. The copied
    // mark's reset waits on `clock`.
    MenuBarViewModel(AppState& appState, AppSettings* settings, MenuBarPanelOperations operations,
                     Clock& clock, QObject* parent = nullptr);
    ~MenuBarViewModel() override;

    QString statusText() const;
    QColor statusColor() const;
    bool showsSpinner() const;
    bool showsProgress() const;
    bool progressIndeterminate() const;
    double progressValue() const;
    QString modelButtonTitle() const;
    bool modelButtonIsDownload() const;
    bool isRecording() const { return m_isRecording; }
    QString headerSubtitle() const;
    QString versionLabel() const;
    bool showsKeyboardCard() const;
    QString keyboardCardMessage() const;
    bool showsKeyboardButton() const;
    bool showsMicrophoneCard() const;
    bool showsNoInputCard() const;
    bool showsSoundSettingsLink() const;
    bool showsCloudNotice() const { return m_cloudNotice.has_value(); }
    QString cloudNoticeText() const { return m_cloudNotice.value_or(QString()); }
    QStringList history() const { return m_history; }
    int copiedIndex() const { return m_copiedIndex.value_or(-1); }
    QString hotkeyDisplayName() const { return m_hotkeyDisplayName; }
    QString shortcutHintAction() const { return panel::shortcutHintFor(m_shortcutTaken).action; }
    bool shortcutHintWarns() const { return panel::shortcutHintFor(m_shortcutTaken).warns; }
    bool showsShortcutHintCancel() const {
        return panel::shortcutHintFor(m_shortcutTaken).showsCancel;
    }
    bool showsSettingsButton() const;
    bool hasAppeared() const { return m_hasAppeared; }
    QVariantMap texts() const;

    // Per history row; QML passes the values the answer depends on so that its bindings follow
    // them.
    Q_INVOKABLE bool historyRowCopied(int row, int copiedIndex) const;
    Q_INVOKABLE bool showsDividerAfter(int row, int rowCount) const;

    // The panel was shown: the content fades in, and the stored shortcut is registered again
    // while it is not registered. The panel was closed: the next opening fades in again.
    void panelShown();
    void panelHidden();

    // The controls.
    Q_INVOKABLE void runModelButton();
    Q_INVOKABLE void requestKeyboardAccess();
    Q_INVOKABLE void openSoundSettings();
    Q_INVOKABLE void retryMicrophone();
    Q_INVOKABLE void forceStop();
    Q_INVOKABLE void dismissCloudNotice();
    Q_INVOKABLE void clearHistory();
    // Puts the row's text on the clipboard and marks the row for copiedMarkDuration; each
    // reset clears the mark only when it is still on its own row.
    Q_INVOKABLE void copyHistoryRow(int row);
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void quit();

Q_SIGNALS:
    void statusChanged();
    void cloudNoticeChanged();
    void historyChanged();
    void copiedIndexChanged();
    void hotkeyDisplayNameChanged();
    void shortcutHintChanged();
    void hasAppearedChanged();

private:
    void readStatus();
    void readCloudNotice();
    void readHistory();
    void readHotkeyDisplayName();
    void readShortcutTaken();
    void setCopiedIndex(std::optional<int> row);
    void setKeyboardAttempt(panel::KeyboardAccessAttempt attempt);
    QCoro::Task<> resetCopiedMark(int row);

    QPointer<AppState> m_appState;
    QPointer<AppSettings> m_settings;
    MenuBarPanelOperations m_operations;
    Clock& m_clock;
    CancellationSource m_alive; // cancelled when this object goes

    AppStatus m_status;
    bool m_isRecording = false;
    panel::KeyboardAccessAttempt m_keyboardAttempt = panel::KeyboardAccessAttempt::none;
    std::optional<QString> m_cloudNotice;
    QStringList m_history;
    std::optional<int> m_copiedIndex;
    QString m_hotkeyDisplayName;
    bool m_shortcutTaken = false;
    bool m_hasAppeared = false;
};

} // namespace parlino
