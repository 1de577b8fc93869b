#include "common/SettingsFile.h"

#include "common/Logging.h"
#include "common/Paths.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlino::settingsfile {
namespace {

enum class Preparation {
    ready, // a private regular file (created empty when there was none)
    // Something else is in its place: a FIFO, a folder, a device, or a link (dangling or not: the
    // file holds the private history, so it is Parlino's own file in its private folder, never
    // one elsewhere that a link points to).
    notRegular,
    tooLarge, // a regular file larger than maxFileBytes
    failed,   // it could not be created or opened
};

// Creates the file 0600 or narrows an existing one to 0600, before QSettings touches it. Never
// blocks and never reads the file: what is in its place is looked at first and opened only as a
// regular file, without following a link and without waiting (a FIFO would otherwise block the
// open, and then QSettings' read, for ever). Its kind and size are judged on the opened
// descriptor, so what was judged is what was opened.
Preparation prepare(const QByteArray& native) {
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return Preparation::notRegular;
    const int fd =
        ::open(native.constData(),
               O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        // Replaced between the look and the open by a folder or a link (dangling ones included).
        return errno == EISDIR || errno == ELOOP ? Preparation::notRegular : Preparation::failed;
    Preparation prepared = Preparation::failed;
    if (::fstat(fd, &info) == 0) {
        if (!S_ISREG(info.st_mode))
            prepared = Preparation::notRegular;
        else if (info.st_size > maxFileBytes)
            prepared = Preparation::tooLarge;
        else
            prepared = Preparation::ready;
    }
    if (prepared == Preparation::ready)
        ::fchmod(fd, 0600);
    ::close(fd);
    return prepared;
}

// Whether QSettings reports the file as unreadable INI. It parses sections lazily: listing every
// key parses them all.
bool isUnparsable(QSettings& settings) {
    settings.allKeys();
    return settings.status() == QSettings::FormatError;
}

// Renames the file (or whatever is in its place; a link is moved, not its target) to
// "<file>.damaged-<UTC time>", with a counter when that name is taken. Returns the new name,
// empty when it could not be moved.
QString moveAside(const QString& file) {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = file + QStringLiteral(".damaged-") + stamp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target =
            attempt == 0 ? base : base + QLatin1Char('-') + QString::number(attempt);
        if (::renameat2(AT_FDCWD, QFile::encodeName(file).constData(), AT_FDCWD,
                        QFile::encodeName(target).constData(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST)
            break;
    }
    return {};
}

void reportMovedAside(const QString& file, const QString& why, const QString& aside) {
    if (aside.isEmpty())
        qCWarning(lcSettings).nospace()
            << "The settings file " << file << " " << why << " and could not be moved aside";
    else
        qCWarning(lcSettings).nospace()
            << "The settings file " << file << " " << why << "; moved it to " << aside
            << " and starting with defaults";
}

} // namespace

QString path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Parlino/Parlino.conf");
}

std::unique_ptr<QSettings> open() {
    const QString file = path();
    if (!paths::ensurePrivateDir(QFileInfo(file).absolutePath()))
        qCWarning(lcSettings) << "Could not create the settings folder for" << file;
    const QByteArray native = QFile::encodeName(file);
    Preparation prepared = prepare(native);
    if (prepared == Preparation::notRegular || prepared == Preparation::tooLarge) {
        const QString why =
            prepared == Preparation::notRegular
                ? QStringLiteral("is not a regular file")
                : QStringLiteral("is larger than %1 MiB, too large to hold settings")
                      .arg(maxFileBytes / (1024 * 1024));
        reportMovedAside(file, why, moveAside(file));
        prepared = prepare(native);
    }
    if (prepared != Preparation::ready)
        qCWarning(lcSettings) << "Could not create the settings file" << file;
    // QSettings replaces the file atomically on sync; the replacement keeps the permissions of the
    // file it replaces.
    auto settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    if (prepared == Preparation::ready && isUnparsable(*settings)) {
        // Kept, every later save would report a failure; the file is left for the user to look
        // into.
        settings.reset();
        reportMovedAside(file, QStringLiteral("cannot be read"), moveAside(file));
        if (prepare(native) != Preparation::ready)
            qCWarning(lcSettings) << "Could not create the settings file" << file;
        settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
    return settings;
}

} // namespace parlino::settingsfile
