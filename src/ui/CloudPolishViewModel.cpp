/*
 * Exposes the AI Polish state to QML. Every getter recomputes its value from AppState, AppSettings
 * and AccountKeyStore through the cloudpolish rules, so nothing is cached. Any change signal from
 * those sources re-emits the one `changed` signal, and the views then read every property again.
 * Actions go to AppState. Saving and removing the key run as coroutines that hold keyBusy around
 * the key store's asynchronous work and check afterwards whether the view model or the store is
 * gone.
 */
#include "ui/CloudPolishViewModel.h"

#include "cloud/AccountKeyStore.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "control/AppSettings.h"
#include "control/AppState.h"
#include "ui/CloudPolishRules.h"

namespace parlino {

CloudPolishViewModel::CloudPolishViewModel(AppState& appState, AppSettings* settings,
                                           AccountKeyStore* keyStore, QObject* parent)
    : QObject(parent)
    , m_appState(&appState)
    , m_settings(settings)
    , m_keyStore(keyStore) {
    // All five AppState signals land on the same `changed` signal.
    for (const auto signal :
         {&AppState::isCloudCleanupRunningChanged, &AppState::isCloudCleanupQuotaReachedChanged,
          &AppState::cloudCleanupRemainingUSDChanged, &AppState::cloudCleanupAllowanceUSDChanged,
          &AppState::cloudPolishAvailabilityChanged})
        connect(&appState, signal, this, &CloudPolishViewModel::changed);
    // Without settings there is no connection, and cloudCleanupEnabled reads false.
    if (settings)
        connect(settings, &AppSettings::cloudCleanupEnabledChanged, this,
                &CloudPolishViewModel::changed);
    if (keyStore)
        connect(keyStore, &AccountKeyStore::storageChanged, this, &CloudPolishViewModel::changed);
}

bool CloudPolishViewModel::cloudCleanupEnabled() const {
    // Each source is null-checked, so an absent or destroyed source reads as off.
    return m_settings && m_settings->cloudCleanupEnabled();
}

bool CloudPolishViewModel::isQuotaReached() const {
    return m_appState && m_appState->isCloudCleanupQuotaReached();
}

bool CloudPolishViewModel::isAvailable() const {
    // An empty reason means available; without the controller, AI Polish counts as unavailable.
    return m_appState && m_appState->cloudPolishUnavailableReason().isEmpty();
}

bool CloudPolishViewModel::localSelected() const {
    return cloudpolish::isLocalSelected(cloudCleanupEnabled());
}

bool CloudPolishViewModel::aiPolishSelected() const {
    return cloudpolish::isAiPolishSelected(cloudCleanupEnabled(), isQuotaReached(), isAvailable());
}

bool CloudPolishViewModel::aiPolishBusy() const {
    return m_appState && m_appState->isCloudCleanupRunning();
}

bool CloudPolishViewModel::aiPolishDisabled() const {
    return cloudpolish::isAiPolishDisabled(isQuotaReached(), isAvailable());
}

QString CloudPolishViewModel::aiPolishTitle() const {
    return cloudpolish::aiPolishTitle(aiPolishBusy(), isQuotaReached());
}

QString CloudPolishViewModel::aiPolishSymbol() const {
    return cloudpolish::aiPolishSymbol(isQuotaReached());
}

QString CloudPolishViewModel::localAccessibilityValue() const {
    return cloudpolish::accessibilityValue(localSelected());
}

QString CloudPolishViewModel::aiPolishAccessibilityValue() const {
    return cloudpolish::accessibilityValue(aiPolishSelected());
}

QString CloudPolishViewModel::unavailableText() const {
    return m_appState ? cloudpolish::unavailableLine(m_appState->cloudPolishUnavailableReason(),
                                                     m_appState->hasCloudService())
                      : QString();
}

bool CloudPolishViewModel::unavailableWarns() const {
    // Both this property and showsSwitch depend only on whether the build has a cloud service.
    return m_appState && m_appState->hasCloudService();
}

bool CloudPolishViewModel::showsSwitch() const {
    return m_appState && m_appState->hasCloudService();
}

bool CloudPolishViewModel::switchOn() const {
    return aiPolishSelected();
}

bool CloudPolishViewModel::switchEnabled() const {
    return !aiPolishDisabled();
}

QString CloudPolishViewModel::allowanceText() const {
    if (!m_appState)
        return {};
    // No figure from the rules becomes an empty string for QML.
    return cloudpolish::allowanceFigure(m_appState->cloudCleanupRemainingUSD(),
                                        m_appState->cloudCleanupAllowanceUSD())
        .value_or(QString());
}

bool CloudPolishViewModel::showsQuotaNotice() const {
    return isQuotaReached();
}

bool CloudPolishViewModel::canEditAccountKey() const {
    // A key can be entered only when both a key store exists and the controller has a service.
    return cloudpolish::canEditAccountKey(!m_keyStore.isNull(),
                                          m_appState && m_appState->hasCloudService());
}

bool CloudPolishViewModel::hasAccountKey() const {
    return m_appState && m_appState->hasAccountKey();
}

bool CloudPolishViewModel::accountKeySessionOnly() const {
    // Session-only requires a key and a store that reports session-only storage; a stored key
    // without a store counts as stored.
    return hasAccountKey() && m_keyStore &&
           m_keyStore->storage() == AccountKeyStore::Storage::sessionOnly;
}

QString CloudPolishViewModel::accountKeyText() const {
    using cloudpolish::KeyState;
    if (!hasAccountKey())
        return cloudpolish::accountKeyLine(KeyState::none);
    return cloudpolish::accountKeyLine(accountKeySessionOnly() ? KeyState::sessionOnly
                                                               : KeyState::stored);
}

void CloudPolishViewModel::appeared() {
    // Asks the controller to refresh the quota state whenever a view appears.
    if (m_appState)
        m_appState->refreshCloudCleanupQuotaState();
}

void CloudPolishViewModel::chooseLocal() {
    setSwitch(false);
}

void CloudPolishViewModel::chooseAiPolish() {
    setSwitch(true);
}

void CloudPolishViewModel::setSwitch(bool on) {
    if (m_appState)
        m_appState->setCloudCleanupEnabled(on);
    // A refused switch snaps back: the views read the unchanged values again.
    Q_EMIT changed();
}

void CloudPolishViewModel::saveAccountKey(const QString& key) {
    // A running save or remove blocks both operations until it ends; a key of only whitespace is
    // refused.
    if (!m_keyStore || m_keyBusy || key.trimmed().isEmpty())
        return;
    runSave(key);
}

void CloudPolishViewModel::removeAccountKey() {
    if (!m_keyStore || m_keyBusy)
        return;
    runRemove();
}

QCoro::Task<> CloudPolishViewModel::runSave(QString key) {
    // Watches for this object being destroyed while the save is awaited.
    QPointer<CloudPolishViewModel> self(this);
    // A copy of the store pointer, checked again after the await because the store may be gone by
    // then.
    const QPointer<AccountKeyStore> store = m_keyStore;
    setKeyBusy(true);
    co_await store->save(std::move(key));
    if (!self)
        co_return;
    setKeyBusy(false);
    // The controller receives the key as read back from the store, not the text that was typed.
    if (store && m_appState)
        m_appState->setAccountKey(store->key());
    Q_EMIT changed();
}

QCoro::Task<> CloudPolishViewModel::runRemove() {
    QPointer<CloudPolishViewModel> self(this);
    const QPointer<AccountKeyStore> store = m_keyStore;
    setKeyBusy(true);
    // The controller forgets the key at once; the keyring may take its time.
    if (m_appState)
        m_appState->setAccountKey({});
    // A failed removal is only logged; the controller has already dropped the key.
    const bool removed = co_await store->clear();
    if (!removed)
        qCWarning(lcAiPolish) << "The account key could not be removed from the keyring";
    // The log line above runs even if the view model was destroyed meanwhile.
    if (!self)
        co_return;
    setKeyBusy(false);
    Q_EMIT changed();
}

void CloudPolishViewModel::setKeyBusy(bool busy) {
    // No signal is emitted when the busy flag does not change.
    if (busy == m_keyBusy)
        return;
    m_keyBusy = busy;
    Q_EMIT changed();
}

} // namespace parlino
