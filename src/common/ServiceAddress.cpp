/*
 * Decides whether a service URL may be used and reads one from the environment. isAcceptable
 * allows plain http only when isLoopbackHost confirms the host is this machine.
 */
#include "common/ServiceAddress.h"

#include <QRegularExpression>

namespace parlino::serviceaddress {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host == QLatin1String("::1"))
        return true;
    static const QRegularExpression ipv4Loopback(QStringLiteral(
        "^127\\.(25[0-5]|2[0-4]\\d|1?\\d?\\d)(\\.(25[0-5]|2[0-4]\\d|1?\\d?\\d)){2}$"));
    return ipv4Loopback.match(host).hasMatch();
}

bool isAcceptable(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QUrl fromEnvironment(const char* variable, const QString& fallback) {
    if (qEnvironmentVariableIsSet(variable)) {
        const QUrl url(qEnvironmentVariable(variable), QUrl::StrictMode);
        // A value without a scheme, such as a bare host name, parses as relative and falls back.
        if (url.isValid() && !url.isRelative())
            return url;
    }
    return QUrl(fallback, QUrl::StrictMode);
}

} // namespace parlino::serviceaddress
