// AI Polish in the controller: whether a transcript is polished, the wait for the clean-up
// service through the polish session, the allowance figures and marker, and the feedback line.

#include "control/AppState.h"

#include "cloud/CloudCleanupError.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "control/AppSettings.h"
#include "control/DeviceIdentity.h"

using namespace std::chrono_literals;

namespace parlino {
namespace {

// How long the controller waits for the service before the local text is used.
constexpr std::chrono::milliseconds polishDeadline = 3s;
// How long the fallback feedback line stays.
constexpr std::chrono::milliseconds feedbackLifetime = 8s;

// The service's rejection code that isAllowanceRejection treats as an exhausted monthly allowance.
const QString allowanceReachedCode = QStringLiteral("monthly_allowance_reached");
const QString fallbackFeedback = QStringLiteral("AI polish unavailable — local text pasted.");
const QString quotaReachedWhilePolishing = QStringLiteral("Quota reached. Switched to Local.");
const QString quotaRefusal =
    QStringLiteral("Quota reached. AI Polish will be available next month.");
// This prefix matches both quota messages above, so refreshCloudCleanupQuotaState clears either
// one once the quota is no longer reached.
const QString quotaMessagePrefix = QStringLiteral("Quota reached");
const QString noAccountKeyReason = QStringLiteral("No account key is stored.");
const QString noServiceReason = QStringLiteral("No AI Polish service is configured.");

// The stored failure is rethrown to reach its text; a thrown value that is not a std::exception
// gives "unknown error".
QString describeFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return describeError(error);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Only a CloudCleanupError of kind rejected that carries the allowance code counts; every other
// failure, of any type, gives false.
bool isAllowanceRejection(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CloudCleanupError& error) {
        return error.kind() == CloudCleanupError::Kind::rejected &&
               error.code() == allowanceReachedCode;
    } catch (...) {
        return false;
    }
}

} // namespace

// An empty string means polishing is possible. A missing service is reported before a missing key,
// with the specific reason when one was stored.
QString AppState::cloudPolishUnavailableReason() const {
    if (!m_cloudCleanup)
        return m_cloudServiceUnavailableReason.isEmpty() ? noServiceReason
                                                         : m_cloudServiceUnavailableReason;
    if (m_accountKey.isEmpty())
        return noAccountKeyReason;
    return {};
}

// Setting the same key changes nothing. A new key is checked against the quota store, because the
// stored mark is kept per key.
void AppState::setAccountKey(const QString& key) {
    if (key == m_accountKey)
        return;
    m_accountKey = key;
    Q_EMIT cloudPolishAvailabilityChanged();
    refreshCloudCleanupQuotaState();
}

// A time source can be injected through m_currentTime; otherwise UTC now is used, the time the
// quota store is given.
QDateTime AppState::currentTime() const {
    return m_currentTime ? m_currentTime() : QDateTime::currentDateTimeUtc();
}

bool AppState::isCloudPolishEnabled() const {
    // Shown as on without a key or a service, polishing would silently never happen.
    return m_settings && m_settings->cloudCleanupEnabled() && !m_isCloudCleanupQuotaReached &&
           m_cloudCleanup && !m_accountKey.isEmpty();
}

QCoro::Task<QString> AppState::polishTranscriptIfEnabled(QString text, bool showsProgress) {
    // In these cases no generation is taken and no flags are raised: the text comes back
    // unchanged.
    if (text.isEmpty() || !isCloudPolishEnabled())
        co_return text;
    QPointer<AppState> self(this);
    const std::uint64_t generation = ++m_cloudPolishGeneration;
    // Two counters are kept because turning polish off bumps only m_cloudPolishGeneration. A
    // request in flight then still updates the figures, but no longer shows feedback.
    m_cloudPolishAccountingGeneration = generation;
    if (showsProgress) {
        // Return skips from the moment "Polishing" shows: the keys are taken first.
        m_hotkeyManager->setProcessing(true);
        setIsCloudCleanupRunning(true);
        m_cloudPolishFlagsOwner = generation;
        setStatus(AppStatus::plain(AppStatus::Kind::refining));
    }

    // The text and the key are captured at the start, so a key changed later does not affect this
    // request.
    auto operation = [call = m_cloudCleanup, text,
                      key = m_accountKey]() -> QCoro::Task<CloudCleanupResult> {
        co_return co_await call(text, key, DeviceIdentity::deviceID());
    };
    // Both comparisons are made when the request settles, not when it starts, so a newer polish or
    // a switch-off in the meantime is seen.
    auto onSettled = [self, generation](const CloudPolishSession::Completion& completion) {
        if (self)
            self->handleCloudPolishCompletion(
                completion, generation == self->m_cloudPolishGeneration,
                generation == self->m_cloudPolishAccountingGeneration);
    };
    // The session outlives a controller destroyed meanwhile only through its own shared state.
    QString result = co_await m_cloudPolishSession->polish(
        text, polishDeadline, std::move(operation), std::move(onSettled));
    if (!self)
        co_return result;
    // A newer polish that raised the flags owns them now.
    if (m_cloudPolishFlagsOwner == generation) {
        m_cloudPolishFlagsOwner = 0;
        setIsCloudCleanupRunning(false);
        m_hotkeyManager->setProcessing(false);
    }
    co_return result;
}

// On an allowance rejection, the remaining figure drops to 0 and the allowance figure is kept.
// Fallback feedback shows only for a current, delivered result, not for a skipped one.
void AppState::handleCloudPolishCompletion(const CloudPolishSession::Completion& completion,
                                           bool showsCurrentDelivery,
                                           bool updatesCurrentAccounting) {
    const bool delivered = completion.delivery == CloudPolishSession::Delivery::delivered;
    if (!completion.succeeded()) {
        const auto failure = completion.error();
        qCWarning(lcAppState, "Cloud cleanup failed; using local transcript: %s",
                  qUtf8Printable(describeFailure(failure)));
        if (isAllowanceRejection(failure) && updatesCurrentAccounting) {
            setCloudCleanupFigures(0.0, m_cloudCleanupAllowanceUSD);
            markCloudCleanupQuotaReached();
            return;
        }
        if (showsCurrentDelivery && delivered)
            showCloudCleanupFallback();
        return;
    }

    const CloudCleanupResult& result = *completion.value();
    if (updatesCurrentAccounting) {
        setCloudCleanupFigures(result.remainingUSD, result.monthlyAllowanceUSD);
        // For example, a remaining 0.0 marks the quota as reached and turns polish off, while 1.25
        // clears the stored mark for this key.
        if (result.remainingUSD <= 0) {
            markCloudCleanupQuotaReached();
            return;
        }
        if (!m_accountKey.isEmpty())
            m_cloudCleanupQuotaStore->clear(m_accountKey);
        setCloudCleanupQuotaReached(false);
    }
    // A success clears an earlier fallback line, together with the timer that would remove it.
    if (showsCurrentDelivery && delivered) {
        cancelCloudCleanupFeedback();
        setCloudCleanupMessage(std::nullopt);
    }
}

// Without a key nothing is stored. Otherwise the mark goes into the store for the current time,
// and the setting is turned off.
void AppState::markCloudCleanupQuotaReached() {
    if (m_accountKey.isEmpty())
        return;
    m_cloudCleanupQuotaStore->markReached(m_accountKey, currentTime());
    setCloudCleanupQuotaReached(true);
    if (m_settings)
        m_settings->setCloudCleanupEnabled(false);
    cancelCloudCleanupFeedback();
    setCloudCleanupMessage(quotaReachedWhilePolishing);
}

// Without a key the quota never counts as reached; with one, the store decides for the current
// time.
void AppState::refreshCloudCleanupQuotaState() {
    if (m_accountKey.isEmpty()) {
        setCloudCleanupQuotaReached(false);
        return;
    }
    const bool reached = m_cloudCleanupQuotaStore->isReached(m_accountKey, currentTime());
    setCloudCleanupQuotaReached(reached);
    if (!reached && m_cloudCleanupMessage && m_cloudCleanupMessage->startsWith(quotaMessagePrefix))
        setCloudCleanupMessage(std::nullopt);
}

void AppState::setCloudCleanupEnabled(bool enabled) {
    // Refreshing first lets a quota whose period has passed allow enabling again.
    refreshCloudCleanupQuotaState();
    if (enabled && m_isCloudCleanupQuotaReached) {
        // A refused enable leaves the setting as it was and only shows the quota message.
        setCloudCleanupMessage(quotaRefusal);
        return;
    }
    if (m_settings)
        m_settings->setCloudCleanupEnabled(enabled);
    cancelCloudCleanupFeedback();
    setCloudCleanupMessage(std::nullopt);
    if (!enabled) {
        // A request in flight may no longer show feedback; its figures still count.
        ++m_cloudPolishGeneration;
        skipCurrentCloudPolish();
    }
}

// resolveCurrent returning false means nothing was waiting, so no log is written and no flags are
// touched.
void AppState::skipCurrentCloudPolish() {
    if (!m_cloudPolishSession->resolveCurrent(CloudPolishSession::Delivery::skipped))
        return;
    qCInfo(lcAppState) << "Cloud polish skipped; using the local transcript";
    // The flags are lowered whichever polish raised them, since the wait they marked is now over.
    if (m_cloudPolishFlagsOwner != 0) {
        m_cloudPolishFlagsOwner = 0;
        setIsCloudCleanupRunning(false);
        m_hotkeyManager->setProcessing(false);
    }
}

// emplace replaces the holder of any earlier timer after it has been cancelled, so only the newest
// timer clears the line.
void AppState::showCloudCleanupFallback() {
    setCloudCleanupMessage(fallbackFeedback);
    cancelCloudCleanupFeedback();
    m_cloudCleanupFeedbackTask.emplace();
    runCloudCleanupFeedbackTimer(m_cloudCleanupFeedbackTask->token());
}

// The line is cleared after eight seconds unless a newer message or timer cancelled the token.
QCoro::Task<> AppState::runCloudCleanupFeedbackTimer(CancellationToken token) {
    QPointer<AppState> self(this);
    co_await m_clock.sleep(feedbackLifetime, token);
    if (self && !token.isCancelled())
        self->setCloudCleanupMessage(std::nullopt);
}

// The holder is kept; showCloudCleanupFallback replaces it when it starts a new timer.
void AppState::cancelCloudCleanupFeedback() {
    if (m_cloudCleanupFeedbackTask)
        m_cloudCleanupFeedbackTask->cancel();
}

} // namespace parlino
