#pragma once

#include "audio/DurableFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace parlino::crash {

// The folder the crash handler writes its reports into, opened as itself: never through a
// symbolic link standing in its place, and every entry is reached relative to the open folder,
// so that nothing outside it is read or removed. Within it only regular files with the names the
// handler gives its reports (isReportFileName) are listed, read or removed; links, FIFOs,
// devices, folders and other names are left alone. Blocks on file I/O; any thread, one at a
// time.
class CrashReportFolder {
public:
    // A report waiting in the folder.
    struct Report {
        QString name;
        qint64 bytes = 0;
        QDateTime modified;
    };

    // Opens the folder at `path`. Nothing when it is missing, or when it is a link or anything but
    // a folder (logged: reports are then neither sent nor removed).
    static std::optional<CrashReportFolder> open(const QString& path);

    // Creates the folder at `path` when it is missing (its parent must exist) and makes it private
    // (0700). Nothing when that failed or when a link or anything but a folder stands there
    // (logged).
    static std::optional<CrashReportFolder> openPrivate(const QString& path);

    // The reports, newest first.
    QList<Report> reports() const;

    // The report `name`, when it is still a regular file of at most `maxBytes` bytes (opened
    // without following a link and without blocking, and checked with fstat).
    std::optional<QByteArray> read(const QString& name, qsizetype maxBytes) const;

    // Removes the report `name` when it is still a regular file. True when no report of that name
    // is left.
    bool remove(const QString& name) const;

private:
    explicit CrashReportFolder(durable::UniqueFd fd)
        : m_fd(std::move(fd)) {}

    durable::UniqueFd m_fd;
};

} // namespace parlino::crash
