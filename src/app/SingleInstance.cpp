/*
 * Keeps one running Parlino per session bus. claim() exports this object, then asks for the
 * well-known name without queuing. When the name is taken, it calls Reopen on the owner, whose
 * Reopen() emits reopenRequested(). The result tells the caller whether it owns the name (first),
 * should leave (duplicate), or could not tell (unchecked).
 */
#include "app/SingleInstance.h"

#include "common/Logging.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>

namespace parlino {
namespace {

// An owner that ends between our request for the name and our call frees the name: ask again.
constexpr int kClaimAttempts = 3;

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus)) {}

SingleInstance::~SingleInstance() {
    // Unregisters only what claim() registered.
    if (m_registered)
        m_bus.unregisterObject(QLatin1String(kObjectPath));
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds callTimeout) {
    if (!m_bus.isConnected() || !m_bus.interface()) {
        qCWarning(lcApp) << "No D-Bus session bus: cannot check for another running Parlino"
                         << m_bus.lastError().message();
        return Claim::unchecked;
    }
    // Ready for Reopen before the name can lead anyone here.
    if (!m_registered)
        m_registered = m_bus.registerObject(QLatin1String(kObjectPath), this,
                                            QDBusConnection::ExportScriptableSlots);
    // Each round either returns or, when the owner vanished between the refusal and the call, asks
    // again. After kClaimAttempts such rounds the result is unchecked.
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            m_bus.interface()->registerService(QLatin1String(kServiceName),
                                               QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid()) {
            qCWarning(lcApp) << "The session bus did not answer the request for" << kServiceName
                             << "; running without the single-instance check:"
                             << reply.error().message();
            return Claim::unchecked;
        }
        if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            qCInfo(lcApp) << "Single instance: owns" << kServiceName;
            return Claim::first;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(QLatin1String(kServiceName), QLatin1String(kObjectPath),
                                           QLatin1String(kInterface), QStringLiteral("Reopen"));
        // Blocks this thread for up to callTimeout while the other instance answers.
        const QDBusMessage answer = m_bus.call(call, QDBus::Block, int(callTimeout.count()));
        if (answer.type() == QDBusMessage::ReplyMessage) {
            qCInfo(lcApp) << "Parlino is already running; asked it to reopen";
            return Claim::duplicate;
        }
        // Only the two errors that mean no owner lead to another attempt. Any other error, a
        // timeout included, ends the claim as a duplicate.
        if (answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") &&
            answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            // The owner lives but did not answer in time: it is still the running instance.
            qCWarning(lcApp) << "Parlino is already running but did not answer Reopen:"
                             << answer.errorMessage();
            return Claim::duplicate;
        }
    }
    qCWarning(lcApp) << "The name" << kServiceName
                     << "kept changing owners; running without the single-instance check";
    return Claim::unchecked;
}

// Exported as a scriptable slot, so another launch can call it over the bus. What happens next is
// left to whatever is connected to reopenRequested().
void SingleInstance::Reopen() {
    qCInfo(lcApp) << "Reopen requested by another launch";
    Q_EMIT reopenRequested();
}

} // namespace parlino
