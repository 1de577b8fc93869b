#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

namespace parlino {

class AccountKeyStore;
class AppSettings;
class AppState;

// What the processing-mode control and the AI Polish card bind to: the controller's AI Polish
// state and the settings' switch turned into the two views' values by the rules of
// CloudPolishRules.h, the controller's two operations, and the account key's field.
//
// Main thread only. Every property notifies through `changed`. Holds the controller, the settings
// and the key store weakly: views that outlive them show their last state and do nothing.
class CloudPolishViewModel final : public QObject {
    Q_OBJECT

    // The processing-mode control.
    Q_PROPERTY(bool localSelected READ localSelected NOTIFY changed)
    Q_PROPERTY(bool aiPolishSelected READ aiPolishSelected NOTIFY changed)
    Q_PROPERTY(bool aiPolishBusy READ aiPolishBusy NOTIFY changed)
    Q_PROPERTY(bool aiPolishDisabled READ aiPolishDisabled NOTIFY changed)
    Q_PROPERTY(QString aiPolishTitle READ aiPolishTitle NOTIFY changed)
    Q_PROPERTY(QString aiPolishSymbol READ aiPolishSymbol NOTIFY changed)
    Q_PROPERTY(QString localAccessibilityValue READ localAccessibilityValue NOTIFY changed)
    Q_PROPERTY(QString aiPolishAccessibilityValue READ aiPolishAccessibilityValue NOTIFY changed)
    // Why AI Polish cannot run, in the user's words, or empty. It warns only when the user can
    // do something about it (a key to enter); a build without the service states it calmly.
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY changed)
    Q_PROPERTY(bool unavailableWarns READ unavailableWarns NOTIFY changed)

    // The AI Polish card.
    Q_PROPERTY(bool switchOn READ switchOn NOTIFY changed)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY changed)
    // A build without the service shows no switch: it could never be turned on.
    Q_PROPERTY(bool showsSwitch READ showsSwitch NOTIFY changed)
    // Empty while the controller has no figure.
    Q_PROPERTY(QString allowanceText READ allowanceText NOTIFY changed)
    Q_PROPERTY(bool showsQuotaNotice READ showsQuotaNotice NOTIFY changed)
    // The account key: whether it can be entered (a key store, and a service to send it to),
    // whether one is stored (never the key itself), whether it lasts for this session only, and
    // the line that says so. `keyBusy` while the key store works.
    Q_PROPERTY(bool canEditAccountKey READ canEditAccountKey CONSTANT)
    Q_PROPERTY(bool hasAccountKey READ hasAccountKey NOTIFY changed)
    Q_PROPERTY(bool accountKeySessionOnly READ accountKeySessionOnly NOTIFY changed)
    Q_PROPERTY(QString accountKeyText READ accountKeyText NOTIFY changed)
    Q_PROPERTY(bool keyBusy READ keyBusy NOTIFY changed)

public:
    // `settings` and `keyStore` may be null: without settings nothing is selected and switching
    // does nothing in the settings; without a key store the key cannot be edited.
    CloudPolishViewModel(AppState& appState, AppSettings* settings, AccountKeyStore* keyStore,
                         QObject* parent = nullptr);

    bool localSelected() const;
    bool aiPolishSelected() const;
    bool aiPolishBusy() const;
    bool aiPolishDisabled() const;
    QString aiPolishTitle() const;
    QString aiPolishSymbol() const;
    QString localAccessibilityValue() const;
    QString aiPolishAccessibilityValue() const;
    QString unavailableText() const;
    bool unavailableWarns() const;
    bool switchOn() const;
    bool switchEnabled() const;
    bool showsSwitch() const;
    QString allowanceText() const;
    bool showsQuotaNotice() const;
    bool canEditAccountKey() const;
    bool hasAccountKey() const;
    bool accountKeySessionOnly() const;
    QString accountKeyText() const;
    bool keyBusy() const { return m_keyBusy; }

    // A view came on screen: the allowance marker is read again.
    Q_INVOKABLE void appeared();
    // The two choices and the card's switch: the controller's setCloudCleanupEnabled.
    Q_INVOKABLE void chooseLocal();
    Q_INVOKABLE void chooseAiPolish();
    Q_INVOKABLE void setSwitch(bool on);
    // Stores a pasted key (trimmed; empty does nothing) and hands it to the controller.
    Q_INVOKABLE void saveAccountKey(const QString& key);
    // Forgets the stored key, in the key store and the controller.
    Q_INVOKABLE void removeAccountKey();

Q_SIGNALS:
    void changed();

private:
    bool cloudCleanupEnabled() const;
    bool isQuotaReached() const;
    bool isAvailable() const;
    QCoro::Task<> runSave(QString key);
    QCoro::Task<> runRemove();
    void setKeyBusy(bool busy);

    QPointer<AppState> m_appState;
    QPointer<AppSettings> m_settings;
    QPointer<AccountKeyStore> m_keyStore;
    bool m_keyBusy = false;
};

} // namespace parlino
