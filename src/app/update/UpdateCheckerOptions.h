#pragma once

#include <QString>
#include <QUrl>

namespace parlino {

// Where and as what the update checker checks. The manifest and download addresses come from the
// build options PARLINO_UPDATE_MANIFEST_URL and PARLINO_UPDATE_DOWNLOAD_URL; the environment may
// override the manifest (PARLINO_UPDATE_MANIFEST_URL), ask for a check at every launch
// (PARLINO_UPDATE_CHECK_ALWAYS=1) and set the running version (PARLINO_CURRENT_VERSION).
struct UpdateCheckerOptions {
    // Empty when no usable address is configured (not https, and not http to a loopback host):
    // the checker then reports that it cannot check.
    QUrl manifestURL;
    // The latest release's download page; empty when the build names none (or not https).
    QUrl latestDownloadURL;
    bool alwaysChecks = false;
    QString currentVersion;

    static UpdateCheckerOptions fromEnvironment();

    // The running version: `environmentValue` unchanged when it holds something besides white
    // space and no control character (it goes into the User-Agent header), else `buildVersion`,
    // else "0".
    static QString chooseCurrentVersion(const QString& environmentValue,
                                        const QString& buildVersion);
};

} // namespace parlino
