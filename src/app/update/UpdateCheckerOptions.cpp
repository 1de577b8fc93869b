/*
 * Builds the checker's options from build-time defaults and environment variables, rejecting
 * addresses that fail the service-address check and running-version strings that are blank or hold
 * control characters.
 */
#include "app/update/UpdateCheckerOptions.h"

#include "app/update/UpdateBuildOptions.h"
#include "app/update/UpdateManifest.h"
#include "common/ServiceAddress.h"

namespace parlino {

QString UpdateCheckerOptions::chooseCurrentVersion(const QString& environmentValue,
                                                   const QString& buildVersion) {
    bool hasControl = false;
    for (const QChar c : environmentValue)
        hasControl = hasControl || c.category() == QChar::Other_Control;
    // Example: "  " or "1.2\n" falls back to the build's version; an accepted value is returned
    // untrimmed.
    if (!environmentValue.trimmed().isEmpty() && !hasControl)
        return environmentValue;
    return buildVersion.isEmpty() ? QStringLiteral("0") : buildVersion;
}

UpdateCheckerOptions UpdateCheckerOptions::fromEnvironment() {
    UpdateCheckerOptions options;
    const QUrl manifest = serviceaddress::fromEnvironment(
        "PARLINO_UPDATE_MANIFEST_URL", QString::fromUtf8(PARLINO_UPDATE_MANIFEST_URL_DEFAULT));
    // A rejected address leaves manifestURL empty, so canCheck reports false.
    if (serviceaddress::isAcceptable(manifest))
        options.manifestURL = manifest;
    options.latestDownloadURL =
        httpsUrl(QString::fromUtf8(PARLINO_UPDATE_DOWNLOAD_URL_DEFAULT)).value_or(QUrl());
    // Only the exact value "1" turns it on.
    options.alwaysChecks = qgetenv("PARLINO_UPDATE_CHECK_ALWAYS") == "1";
    options.currentVersion = chooseCurrentVersion(qEnvironmentVariable("PARLINO_CURRENT_VERSION"),
                                                  QString::fromUtf8(PARLINO_VERSION_STRING));
    return options;
}

} // namespace parlino
