/*
 * Builds Parlino's folder paths by appending fixed subfolder names to the writable data location
 * or to the XDG state base. Only ensurePrivateDir touches the file system.
 */
#include "common/Paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace parlino::paths {

QString appDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Parlino");
}

QString recoveryDir() {
    return appDataDir() + QStringLiteral("/Recovery");
}

QString modelsDir() {
    return appDataDir() + QStringLiteral("/Models");
}

QString appStateDir() {
    // QStandardPaths knows no state location before Qt 6.7.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable reads as an empty string, which is not absolute, so it also falls back to
    // ~/.local/state.
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Parlino");
}

QString crashReportsDir() {
    return appStateDir() + QStringLiteral("/CrashReports");
}

bool ensurePrivateDir(const QString& path) {
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
}

} // namespace parlino::paths
