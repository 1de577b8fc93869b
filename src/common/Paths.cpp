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

bool ensurePrivateDir(const QString& path) {
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
}

} // namespace parlino::paths
