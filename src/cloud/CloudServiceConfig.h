#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace parlino {

// Where the clean-up service is and the client key it expects. Both come from the build options
// PARLINO_CLOUD_BASE_URL and PARLINO_CLOUD_CLIENT_KEY; the environment variables of the same
// names override them (tests point them at a loopback server).
struct CloudServiceConfig {
    enum class Availability {
        available,
        noServiceAddress,       // no base address was given
        insecureServiceAddress, // not https (plain http is accepted for a loopback host only)
        noClientKey,            // no client key was given
        malformedClientKey,     // characters outside the URL-safe Base64 alphabet
    };

    Availability availability = Availability::noServiceAddress;
    // base address + "/api/v1/parlino/cleanup"; empty unless available.
    QUrl endpoint;
    // Sent as "X-Api-Key"; never logged. Empty unless available.
    QByteArray clientKey;

    bool isAvailable() const { return availability == Availability::available; }

    // The configuration from a base address and a client key as given (either may be empty).
    static CloudServiceConfig resolve(const QString& baseAddress, const QString& clientKey);
    // The configuration of this run: environment first, then the build options. Cheap; reads the
    // environment on every call.
    static CloudServiceConfig current();
};

// Why the service cannot be used, in a sentence for the AI Polish card; empty when available.
QString describeAvailability(CloudServiceConfig::Availability availability);

} // namespace parlino
