#include "common/SettingsFile.h"

#include "common/Logging.h"
#include "common/Paths.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlino::settingsfile {

QString path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Parlino/Parlino.conf");
}

std::unique_ptr<QSettings> open() {
    const QString file = path();
    if (!paths::ensurePrivateDir(QFileInfo(file).absolutePath()))
        qCWarning(lcSettings) << "Could not create the settings folder for" << file;
    const QByteArray native = QFile::encodeName(file);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    } else {
        qCWarning(lcSettings) << "Could not create the settings file" << file;
    }
    // QSettings replaces the file atomically on sync; the replacement keeps the permissions of the
    // file it replaces.
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace parlino::settingsfile
