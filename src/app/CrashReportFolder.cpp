/*
 * Keeps crash reports in one folder reached through a directory descriptor opened once, so
 * listing, reading and removing then work on names relative to that descriptor rather than on
 * paths. openPrivate creates the folder with mode 0700 and makes an existing one 0700; open only
 * opens it. reports() lists the regular files with report names, newest first, and read and remove
 * refuse any name that is not a report name. Failures are logged through lcApp and yield an empty
 * list, nullopt or false.
 */
#include "app/CrashReportFolder.h"

#include "app/CrashReportFile.h"
#include "common/Logging.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlino::crash {
namespace {

void logRefused(const QString& what, const QString& path, int error) {
    qCWarning(lcApp).noquote() << QStringLiteral("Crash reports: %1 %2 (%3)")
                                      .arg(what, path, durable::describeErrno(error));
}

// Nanoseconds are cut to whole milliseconds: tv_sec 10 with tv_nsec 2'500'000 gives 10002 ms.
QDateTime modificationTime(const struct stat& info) {
    return QDateTime::fromMSecsSinceEpoch(
        qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
}

} // namespace

std::optional<CrashReportFolder> CrashReportFolder::open(const QString& path) {
    // O_NOFOLLOW refuses a link in the folder's place (ELOOP), O_DIRECTORY anything else.
    durable::UniqueFd fd(::open(QFile::encodeName(path).constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        // A missing folder only means there are no reports yet, so it is not logged.
        if (errno != ENOENT)
            logRefused(QStringLiteral("left alone, not a folder of its own:"), path, errno);
        return std::nullopt;
    }
    return CrashReportFolder(std::move(fd));
}

std::optional<CrashReportFolder> CrashReportFolder::openPrivate(const QString& path) {
    // An existing entry is accepted here; if it is not a folder, or is a link, open() refuses it
    // below.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        logRefused(QStringLiteral("cannot create"), path, errno);
        return std::nullopt;
    }
    std::optional<CrashReportFolder> folder = open(path);
    // fchmod works on the opened descriptor, so it changes the very folder that was opened, not
    // whatever the path names now.
    if (folder && ::fchmod(folder->m_fd.get(), 0700) != 0) {
        logRefused(QStringLiteral("cannot make private"), path, errno);
        return std::nullopt;
    }
    return folder;
}

QList<CrashReportFolder::Report> CrashReportFolder::reports() const {
    QList<Report> found;
    // The listing takes a descriptor of its own; it shares the folder, never a path.
    const int listFd = ::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0);
    DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!listing) {
        if (listFd >= 0)
            ::close(listFd);
        return found;
    }
    ::rewinddir(listing); // the duplicate shares the position of earlier listings
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isReportFileName(name))
            continue; // not the handler's: left alone, unmentioned
        struct stat info {};
        // The stat that names the entry's kind also gives the size and time used below.
        if (durable::entryKindAt(m_fd.get(), name, &info) != durable::EntryKind::regularFile) {
            qCWarning(lcApp).noquote()
                << "Leaving crash report" << name << "alone: not a regular file";
            continue;
        }
        found.append(Report{name, qint64(info.st_size), modificationTime(info)});
    }
    ::closedir(listing);
    // Newest first; stable_sort keeps the directory's order among equal times.
    std::stable_sort(found.begin(), found.end(),
                     [](const Report& a, const Report& b) { return a.modified > b.modified; });
    return found;
}

std::optional<QByteArray> CrashReportFolder::read(const QString& name, qsizetype maxBytes) const {
    QByteArray contents;
    // The name is checked first: an event id is hex digits only, so no '/' or ".." reaches
    // readSmallFileAt.
    if (!isReportFileName(name) ||
        !durable::readSmallFileAt(m_fd.get(), name, std::size_t(maxBytes), &contents))
        return std::nullopt;
    return contents;
}

bool CrashReportFolder::remove(const QString& name) const {
    if (!isReportFileName(name))
        return false;
    // A missing file counts as already removed; an entry of any other kind is left alone and
    // reported as a failure.
    switch (durable::entryKindAt(m_fd.get(), name)) {
    case durable::EntryKind::missing:
        return true;
    case durable::EntryKind::other:
        return false;
    case durable::EntryKind::regularFile:
        break;
    }
    // unlinkat removes the entry itself: a link that replaced the file meanwhile goes, never
    // what it points to.
    return ::unlinkat(m_fd.get(), QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

} // namespace parlino::crash
