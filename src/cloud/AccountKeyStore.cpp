#include "cloud/AccountKeyStore.h"

#include "common/Cancellation.h"
#include "common/Logging.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <memory>
#include <optional>

namespace parlino {
namespace {

// What a QtKeychain job ended with. `text` is the secret a read job found: never log it.
struct JobOutcome {
    bool answered = false; // false: the time-out passed first
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Starts `job` and waits for its end, at most `timeout` on `clock`. The job deletes itself when it
// ends, also after a time-out: it must not be deleted earlier, because the Secret Service's answer
// still refers to it.
QCoro::Task<JobOutcome> run(QKeychain::Job* job, Clock* clock, std::chrono::milliseconds timeout) {
    struct Watch {
        CancellationSource ended;
        std::optional<JobOutcome> outcome;
    };
    auto watch = std::make_shared<Watch>();
    job->setAutoDelete(true);
    // QtKeychain's fallback would write the secret into a settings file in the clear.
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [watch](QKeychain::Job* ended) {
        JobOutcome outcome{true, ended->error(), ended->errorString(), {}};
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(ended))
            outcome.text = read->textData();
        watch->outcome = std::move(outcome);
        watch->ended.cancel();
    });
    job->start();
    co_await clock->sleep(timeout, watch->ended.token());
    if (watch->outcome)
        co_return *watch->outcome;
    co_return JobOutcome{false,
                         QKeychain::OtherError,
                         QStringLiteral("no answer within %1 ms").arg(timeout.count()),
                         {}};
}

// Why the Secret Service could not be used, for the log (never holds the key).
QString reasonOf(const JobOutcome& outcome) {
    return outcome.errorString.isEmpty() ? QStringLiteral("error %1").arg(int(outcome.error))
                                         : outcome.errorString;
}

template <typename JobType>
JobType* makeJob(const AccountKeyStoreOptions& options) {
    auto* job = new JobType(options.service);
    job->setKey(options.entry);
    return job;
}

} // namespace

AccountKeyStore::AccountKeyStore(AccountKeyStoreOptions options, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_clock(&clock) {}

void AccountKeyStore::setStorage(Storage storage) {
    if (m_storage == storage)
        return;
    m_storage = storage;
    Q_EMIT storageChanged();
}

QCoro::Task<QString> AccountKeyStore::load() {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QPointer<AccountKeyStore> self(this);
    const AsyncMutex::Guard guard = co_await m_mutex.lock();
    if (!self)
        co_return QString();
    if (m_storage == Storage::sessionOnly && !m_key.isEmpty())
        co_return m_key;

    const JobOutcome outcome =
        co_await run(makeJob<QKeychain::ReadPasswordJob>(m_options), m_clock, m_options.timeout);
    if (!self)
        co_return QString();
    if (outcome.answered && outcome.error == QKeychain::NoError) {
        m_key = outcome.text;
        setStorage(Storage::secretService);
        qCInfo(lcAiPolish) << "Account key loaded from the Secret Service";
    } else if (outcome.answered && outcome.error == QKeychain::EntryNotFound) {
        m_key.clear();
        setStorage(Storage::secretService);
        qCInfo(lcAiPolish) << "No account key in the Secret Service";
    } else {
        setStorage(Storage::sessionOnly);
        qCWarning(lcAiPolish).noquote()
            << "Could not read the account key from the Secret Service:" << reasonOf(outcome);
    }
    co_return m_key;
}

QCoro::Task<AccountKeyStore::Storage> AccountKeyStore::save(QString key) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QPointer<AccountKeyStore> self(this);
    key = key.trimmed();
    if (key.isEmpty()) {
        co_await clear();
        co_return self ? m_storage : Storage::unknown;
    }
    const AsyncMutex::Guard guard = co_await m_mutex.lock();
    if (!self)
        co_return Storage::unknown;

    auto* job = makeJob<QKeychain::WritePasswordJob>(m_options);
    job->setTextData(key);
    const JobOutcome outcome = co_await run(job, m_clock, m_options.timeout);
    if (!self)
        co_return Storage::unknown;
    m_key = key;
    if (outcome.answered && outcome.error == QKeychain::NoError) {
        setStorage(Storage::secretService);
        qCInfo(lcAiPolish) << "Account key stored in the Secret Service";
    } else {
        setStorage(Storage::sessionOnly);
        qCWarning(lcAiPolish).noquote()
            << "Could not store the account key in the Secret Service (" + reasonOf(outcome) +
                   "); it is kept for this session only";
    }
    co_return m_storage;
}

QCoro::Task<bool> AccountKeyStore::clear() {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QPointer<AccountKeyStore> self(this);
    // Forgotten before waiting: the key must not be used any more, whatever the Secret Service
    // says.
    m_key.clear();
    const AsyncMutex::Guard guard = co_await m_mutex.lock();
    if (!self)
        co_return false;
    m_key.clear(); // a save queued before this call may have set it meanwhile

    const JobOutcome outcome =
        co_await run(makeJob<QKeychain::DeletePasswordJob>(m_options), m_clock, m_options.timeout);
    if (!self)
        co_return false;
    if (outcome.answered &&
        (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)) {
        setStorage(Storage::secretService);
        qCInfo(lcAiPolish) << "Account key removed from the Secret Service";
        co_return true;
    }
    setStorage(Storage::sessionOnly);
    qCWarning(lcAiPolish).noquote()
        << "Could not remove the account key from the Secret Service:" << reasonOf(outcome);
    co_return false;
}

} // namespace parlino
