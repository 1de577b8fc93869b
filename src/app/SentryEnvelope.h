#pragma once

#include "app/CrashReportFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace parlino::crash {

// A crash-report address in the form "<scheme>://<public key>[:<secret>]@<host>[:<port>]
// [/<path>]/<project id>": where envelopes go and the key that identifies the sender.
struct SentryDsn {
    QUrl envelopeUrl; // <scheme>://<host>[:<port>][/<path>]/api/<project id>/envelope/
    QString publicKey;
};

// Reads an address; nullopt when it is not one, or when it is not HTTPS (plain HTTP is accepted
// for a loopback host only, for tests).
std::optional<SentryDsn> parseSentryDsn(const QString& dsn);

// The X-Sentry-Auth header's value for `dsn`, sent by Parlino `clientVersion`. The secret
// part of an address is never sent.
QByteArray sentryAuthHeader(const SentryDsn& dsn, const QString& clientVersion);

// The event of one crash: a fatal, unhandled exception named after the signal, with its stack
// (outermost frame first), the report's release and the environment "production". It carries no
// host name, user, breadcrumbs, session or performance data.
QByteArray sentryEvent(const CrashReport& report);

// An envelope holding the event of `report`, as sent at `sentAt`.
QByteArray sentryEnvelope(const CrashReport& report, const QDateTime& sentAt);

} // namespace parlino::crash
