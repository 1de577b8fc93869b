/*
 * Decides from a base address and a client key whether the clean-up service can be used. The
 * checks run in a fixed order: empty address, then an unacceptable address, then an empty key,
 * then the key's characters. The first failure is the result and leaves endpoint and key empty.
 * current() feeds resolve with environment values or build defaults, and describeAvailability
 * turns each outcome into a sentence for the user.
 */
#include "cloud/CloudServiceConfig.h"

#include "cloud/CloudBuildOptions.h"
#include "common/ServiceAddress.h"

namespace parlino {
namespace {

bool isUrlSafeBase64(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                        (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

QString fromEnvironmentOr(const char* variable, const char* fallback) {
    // A variable set to an empty value still overrides the fallback, and resolve then reports the
    // address or key as missing.
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable)
                                               : QString::fromUtf8(fallback);
}

} // namespace

CloudServiceConfig CloudServiceConfig::resolve(const QString& baseAddress,
                                               const QString& clientKey) {
    CloudServiceConfig config;
    if (baseAddress.trimmed().isEmpty()) {
        config.availability = Availability::noServiceAddress;
        return config;
    }
    QUrl base(baseAddress.trimmed(), QUrl::StrictMode);
    // Besides the isAcceptable test, an address with a query, a fragment or user info also counts
    // as insecure.
    if (!serviceaddress::isAcceptable(base) || base.hasQuery() || base.hasFragment() ||
        !base.userInfo().isEmpty()) {
        config.availability = Availability::insecureServiceAddress;
        return config;
    }
    if (clientKey.isEmpty()) {
        config.availability = Availability::noClientKey;
        return config;
    }
    if (!isUrlSafeBase64(clientKey)) {
        config.availability = Availability::malformedClientKey;
        return config;
    }
    QString path = base.path();
    // Trailing slashes are dropped so the joined path has a single slash: a base path "/svc//"
    // becomes "/svc/api/v1/parlino/cleanup".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    base.setPath(path + QStringLiteral("/api/v1/parlino/cleanup"));
    config.availability = Availability::available;
    config.endpoint = base;
    // toLatin1 keeps the key unchanged because the check above let only ASCII characters through.
    config.clientKey = clientKey.toLatin1();
    return config;
}

CloudServiceConfig CloudServiceConfig::current() {
    return resolve(fromEnvironmentOr("PARLINO_CLOUD_BASE_URL", PARLINO_CLOUD_BASE_URL_DEFAULT),
                   fromEnvironmentOr("PARLINO_CLOUD_CLIENT_KEY", PARLINO_CLOUD_CLIENT_KEY_DEFAULT));
}

QString describeAvailability(CloudServiceConfig::Availability availability) {
    using Availability = CloudServiceConfig::Availability;
    switch (availability) {
    case Availability::available:
        return {};
    case Availability::noServiceAddress:
        return QStringLiteral("This build of Parlino has no AI Polish service address.");
    case Availability::insecureServiceAddress:
        return QStringLiteral("The AI Polish service address is not an https address.");
    case Availability::noClientKey:
        return QStringLiteral("This build of Parlino has no AI Polish client key.");
    case Availability::malformedClientKey:
        return QStringLiteral("The AI Polish client key is malformed.");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

} // namespace parlino
