#pragma once

#include "common/AsyncMutex.h"
#include "common/Clock.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

namespace parlino {

// Where the account key is looked up in the Secret Service, and how long an answer may take.
struct AccountKeyStoreOptions {
    // The Secret Service item's "server" and "user" attributes (QtKeychain's service and key).
    QString service = QStringLiteral("Parlino");
    QString entry = QStringLiteral("AI Polish account key");
    // A Secret Service that has not answered by then counts as absent. Generous, because a locked
    // keyring may be waiting for the user to type its password.
    std::chrono::milliseconds timeout{10000};
};

// Keeps the AI Polish account key in the desktop's Secret Service through QtKeychain, and nowhere
// else that outlives the process: never in the settings file (no insecure fallback) and never in
// a log line (only outcomes are logged). Without a Secret Service, a key that is saved is kept in
// memory for the running session only, and `storage` says so.
//
// Main thread only: QtKeychain's jobs run on the main loop. Every call ends within the time-out,
// even when the Secret Service never answers (its job is then left to end on its own). Calls are
// served one at a time in the order they were made. The store may be destroyed while a call is
// pending; that call then resumes with what it had.
class AccountKeyStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(Storage storage READ storage NOTIFY storageChanged)
    Q_PROPERTY(bool persistent READ isPersistent NOTIFY storageChanged)

public:
    enum class Storage {
        unknown,       // nothing was loaded, saved or cleared yet
        secretService, // the Secret Service answered last time: the key outlives this run
        sessionOnly,   // the Secret Service is absent or did not answer: a key saved now lasts
                       // until Parlino quits
    };
    Q_ENUM(Storage)

    // `clock` times the Secret Service's answers and must outlive the store's pending calls.
    explicit AccountKeyStore(AccountKeyStoreOptions options = {}, Clock& clock = systemClock(),
                             QObject* parent = nullptr);

    // The stored key; empty when there is none. A key kept for this session only is returned
    // without asking the Secret Service again. When the Secret Service is absent or does not
    // answer, the key known so far (usually none) is returned and `storage` becomes sessionOnly.
    QCoro::Task<QString> load();

    // Stores `key` with surrounding white space removed; an empty key clears instead. Never
    // fails: without a Secret Service the key is kept for this session only. Returns where the
    // key is kept.
    QCoro::Task<Storage> save(QString key);

    // Forgets the key at once and removes it from the Secret Service. Returns false when the
    // Secret Service could not be reached, so it may still hold the key.
    QCoro::Task<bool> clear();

    // The key last loaded or saved; empty when there is none. Never log or show it.
    const QString& key() const { return m_key; }
    Storage storage() const { return m_storage; }
    // Whether a key saved now outlives this run.
    bool isPersistent() const { return m_storage == Storage::secretService; }

Q_SIGNALS:
    void storageChanged();

private:
    void setStorage(Storage storage);

    AccountKeyStoreOptions m_options;
    Clock* m_clock;
    AsyncMutex m_mutex;
    QString m_key;
    Storage m_storage = Storage::unknown;
};

} // namespace parlino
