/*
 * Turns a crash-report address and a parsed crash report into what the upload sends.
 * parseSentryDsn() derives the envelope URL and the public key, and sentryAuthHeader() builds the
 * auth header from them. sentryEnvelope() wraps the JSON from sentryEvent() in three newline-ended
 * lines. The helpers decide whether plain HTTP is allowed, reverse the stack frames and format
 * times.
 */
#include "app/SentryEnvelope.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace parlino::crash {
namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QJsonArray stackFrames(const QList<StackFrame>& innermostFirst) {
    QJsonArray frames;
    // Walks the list backwards so that the outermost frame comes first. Empty fields are left out
    // rather than sent as empty strings, and a frame with none of them still adds an empty object.
    for (auto frame = innermostFirst.crbegin(); frame != innermostFirst.crend(); ++frame) {
        QJsonObject entry;
        if (!frame->function.isEmpty())
            entry.insert(QStringLiteral("function"), frame->function);
        if (!frame->object.isEmpty())
            entry.insert(QStringLiteral("package"), frame->object);
        if (!frame->instructionAddress.isEmpty())
            entry.insert(QStringLiteral("instruction_addr"), frame->instructionAddress);
        frames.append(entry);
    }
    return frames;
}

QString isoTime(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

std::optional<SentryDsn> parseSentryDsn(const QString& dsn) {
    // StrictMode makes malformed input invalid instead of having it repaired.
    const QUrl url(dsn, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.userName().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") &&
        !(scheme == QLatin1String("http") && isLoopbackHost(url.host())))
        return std::nullopt;
    QString path = url.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString project = path.mid(slash + 1);
    if (slash < 0 || project.isEmpty())
        return std::nullopt;
    path.truncate(slash);

    SentryDsn result;
    result.publicKey = url.userName();
    // Only the scheme, host, port and new path are copied, so the address's user name, password,
    // query and fragment never reach the URL. A port of -1 means none was given.
    result.envelopeUrl.setScheme(scheme);
    result.envelopeUrl.setHost(url.host());
    result.envelopeUrl.setPort(url.port());
    result.envelopeUrl.setPath(path + QStringLiteral("/api/") + project +
                               QStringLiteral("/envelope/"));
    if (!result.envelopeUrl.isValid())
        return std::nullopt;
    return result;
}

QByteArray sentryAuthHeader(const SentryDsn& dsn, const QString& clientVersion) {
    // Only the public key goes in; the address's password is never read here.
    return "Sentry sentry_version=7, sentry_key=" + dsn.publicKey.toUtf8() +
           ", sentry_client=parlino/" + clientVersion.toUtf8();
}

QByteArray sentryEvent(const CrashReport& report) {
    const QString name = signalName(report.signal);
    QJsonObject signal{{QStringLiteral("number"), report.signal},
                       {QStringLiteral("code"), report.code},
                       {QStringLiteral("name"), name}};
    QJsonObject mechanism{
        {QStringLiteral("type"), QStringLiteral("signalhandler")},
        {QStringLiteral("handled"), false},
        {QStringLiteral("meta"), QJsonObject{{QStringLiteral("signal"), signal}}}};
    QJsonObject exception{
        {QStringLiteral("type"), name},
        {QStringLiteral("value"), QStringLiteral("Fatal signal %1 (code %2) at address 0x%3")
                                      .arg(name)
                                      .arg(report.code)
                                      .arg(report.faultAddress, 0, 16)},
        {QStringLiteral("mechanism"), mechanism},
        {QStringLiteral("stacktrace"),
         QJsonObject{{QStringLiteral("frames"), stackFrames(report.frames)}}}};
    QJsonObject event{{QStringLiteral("event_id"), QString::fromLatin1(report.eventId)},
                      {QStringLiteral("timestamp"), double(report.timestampSeconds)},
                      {QStringLiteral("platform"), QStringLiteral("native")},
                      {QStringLiteral("level"), QStringLiteral("fatal")},
                      {QStringLiteral("release"), report.release},
                      {QStringLiteral("environment"), QStringLiteral("production")},
                      {QStringLiteral("exception"),
                       QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}}}};
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

QByteArray sentryEnvelope(const CrashReport& report, const QDateTime& sentAt) {
    const QJsonObject header{{QStringLiteral("event_id"), QString::fromLatin1(report.eventId)},
                             {QStringLiteral("sent_at"), isoTime(sentAt)}};
    const QByteArray event = sentryEvent(report);
    // The item header carries the byte length of the compact event JSON that follows, so the
    // receiver can cut the item out exactly.
    const QJsonObject item{{QStringLiteral("type"), QStringLiteral("event")},
                           {QStringLiteral("length"), event.size()}};
    // Each of the three parts ends with a newline: the envelope header, the item header and the
    // event.
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' +
           QJsonDocument(item).toJson(QJsonDocument::Compact) + '\n' + event + '\n';
}

} // namespace parlino::crash
