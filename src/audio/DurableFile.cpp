/*
 * Implements small POSIX file helpers that report errno values instead of throwing. UniqueFd owns
 * each descriptor, so every early return closes it. writeAll and readUpTo loop over short
 * transfers and EINTR. The open helpers check with fstat on the open descriptor that the entry is
 * a regular file before returning it. replaceFileAtomically chains these in a fixed order: private
 * temporary, full write, fsync, close, rename, folder sync. Any failure before the folder sync
 * removes the temporary and leaves the old file in place. The plain-path functions pass AT_FDCWD
 * to their *At forms.
 */
#include "audio/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlino::durable {

namespace {

// The path in the local 8-bit file-name encoding that the POSIX calls below take.
QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

// The self-move check matters: without it, reset() would close the descriptor and release() would
// then hand back -1 from the same object.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        m_fd = other.release();
    }
    return *this;
}

// Gives the descriptor to the caller without closing it; afterwards this object is invalid and its
// destructor closes nothing.
int UniqueFd::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

// An empty object returns 0, so a second reset, or the destructor after reset or release, does
// nothing.
int UniqueFd::reset() {
    if (m_fd < 0)
        return 0;
    // close() is not retried after EINTR on Linux: the descriptor is released either way.
    const int result = ::close(m_fd);
    // Cleared even when close fails, so the destructor never closes this number again, which may
    // by then belong to another file.
    m_fd = -1;
    return result == 0 ? 0 : errno;
}

// Example: size 10, where write returns 4 and then 6, gives bytes 10 and error 0. On a failure,
// bytes holds what was already written.
IoResult writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    IoResult result;
    while (result.bytes < size) {
        const ssize_t written = ::write(fd, bytes + result.bytes, size - result.bytes);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            return result;
        }
        if (written == 0) { // not expected from a regular file; treat as "no space"
            result.error = ENOSPC;
            return result;
        }
        result.bytes += static_cast<std::size_t>(written);
    }
    return result;
}

// A count below size with error 0 means end of file: asking 11 bytes of a 7-byte file gives bytes
// 7 and error 0.
IoResult readUpTo(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    IoResult result;
    while (result.bytes < size) {
        const ssize_t got = ::read(fd, bytes + result.bytes, size - result.bytes);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            return result;
        }
        if (got == 0)
            break;
        result.bytes += static_cast<std::size_t>(got);
    }
    return result;
}

UniqueFd openPrivateForWriting(const QString& path, bool exclusive, bool truncate, int* error,
                               bool readable) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a reader (it is cleared again below);
    // the file is truncated only once it is known to be a regular file.
    int flags = (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // With O_CREAT, O_EXCL makes the open fail with EEXIST when anything, even a dangling link,
    // already has the name.
    if (exclusive)
        flags |= O_EXCL;
    // Mode 0600 applies only to a newly created file and is narrowed by the umask; the fchmod
    // below sets it exactly for new and existing files alike.
    UniqueFd fd(::open(nativePath(path).constData(), flags, 0600));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
        *error = errno;
        return {};
    }
    // Checked on the open descriptor, not the path, so the entry cannot be swapped between the
    // check and its use.
    if (!S_ISREG(info.st_mode)) {
        *error = kNotARegularFile;
        return {};
    }
    // The order matters. The mode is set first, truncation comes only after the regular-file
    // check, and O_NONBLOCK is cleared last so later writes block normally. Short-circuiting
    // reports the errno of the first step that failed.
    if (::fchmod(fd.get(), 0600) != 0 || (truncate && ::ftruncate(fd.get(), 0) != 0) ||
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = errno;
        return {};
    }
    *error = 0;
    return fd;
}

UniqueFd openRegularForReading(const QString& path, bool followLinks, struct stat* info,
                               int* error) {
    // With AT_FDCWD, openat resolves a relative path against the working folder and takes an
    // absolute one as is.
    return openRegularForReadingAt(AT_FDCWD, path, followLinks, info, error);
}

UniqueFd openRegularForReadingAt(int folderFd, const QString& name, bool followLinks,
                                 struct stat* info, int* error) {
    // There is no O_CREAT, so a missing file gives ENOENT. O_NONBLOCK stays set, which does not
    // change how reads of a regular file behave.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    UniqueFd fd(::openat(folderFd, nativePath(name).constData(), flags));
    if (!fd.valid() || ::fstat(fd.get(), info) != 0) {
        *error = errno;
        return {};
    }
    if (!S_ISREG(info->st_mode)) {
        *error = kNotARegularFile;
        return {};
    }
    *error = 0;
    return fd;
}

EntryKind entryKind(const QString& path) {
    return entryKindAt(AT_FDCWD, path);
}

// Because links are not followed, a link to a regular file reports other. Any failure besides
// ENOENT, such as EACCES, also reports other, and `info` is then left untouched.
EntryKind entryKindAt(int folderFd, const QString& name, struct stat* info) {
    struct stat status {};
    if (::fstatat(folderFd, nativePath(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? EntryKind::missing : EntryKind::other;
    if (info)
        *info = status;
    return S_ISREG(status.st_mode) ? EntryKind::regularFile : EntryKind::other;
}

int createPrivateFolder(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(absolute).isDir())
        return 0; // an existing folder, or a link to one, keeps its mode
    // Missing parents get the umask's mode, as any program's folders do.
    const QString parent = QFileInfo(absolute).path();
    // Cleared so that a mkpath failure that sets no errno is reported as EACCES rather than as a
    // stale value.
    errno = 0;
    // The parent equals the path only at the root, which has nothing above it to create.
    if (parent != absolute && !QDir().mkpath(parent))
        return errno != 0 ? errno : EACCES;
    if (::mkdir(nativePath(absolute).constData(), 0700) != 0) {
        const int error = errno;
        // EEXIST for something that is now a folder means it appeared between the check above and
        // mkdir; it is accepted as is, without changing its mode.
        return error == EEXIST && QFileInfo(absolute).isDir() ? 0 : error;
    }
    // Created here: private whatever the umask (never through a link that replaced it since).
    UniqueFd folder(
        ::open(nativePath(absolute).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid() || ::fchmod(folder.get(), 0700) != 0)
        return errno;
    return 0;
}

QString temporarySuffix() {
    return QStringLiteral(".tmp");
}

int replaceFileAtomically(const QString& path, const QByteArray& contents) {
    const QString temporary = path + temporarySuffix();
    int error = 0;
    // Not exclusive and truncated: a temporary left by an earlier crash is reused and emptied.
    UniqueFd fd = openPrivateForWriting(temporary, /*exclusive=*/false, /*truncate=*/true, &error);
    if (!fd.valid())
        return error;
    error = writeAll(fd.get(), contents.constData(), std::size_t(contents.size())).error;
    // The data is synced before the rename, so a crash after the rename cannot leave the new name
    // with incomplete contents.
    if (error == 0 && ::fsync(fd.get()) != 0)
        error = errno;
    // The close error is kept only when no earlier step failed, so the first error wins.
    if (const int closeError = fd.reset(); error == 0)
        error = closeError;
    if (error == 0 &&
        ::rename(nativePath(temporary).constData(), nativePath(path).constData()) != 0)
        error = errno;
    // unlink's own result is ignored. After a failed rename, `path` still holds its old contents.
    if (error != 0) {
        ::unlink(nativePath(temporary).constData());
        return error;
    }
    // Syncing the folder makes the rename itself durable. Its error is returned even though the
    // file has already been replaced.
    return syncDirectory(QFileInfo(path).absolutePath());
}

int syncDirectory(const QString& path) {
    UniqueFd fd(::open(nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

bool readSmallFile(const QString& path, std::size_t maxBytes, QByteArray* contents,
                   struct stat* info) {
    return readSmallFileAt(AT_FDCWD, path, maxBytes, contents, info);
}

// `info` is filled before the size check, so a caller still gets the status of a file that proves
// too large.
bool readSmallFileAt(int folderFd, const QString& name, std::size_t maxBytes, QByteArray* contents,
                     struct stat* info) {
    struct stat status {};
    int error = 0;
    const UniqueFd fd =
        openRegularForReadingAt(folderFd, name, /*followLinks=*/false, &status, &error);
    if (!fd.valid())
        return false;
    if (info)
        *info = status;
    // One byte more than allowed tells a file that grew past the limit after fstat.
    QByteArray buffer(qsizetype(maxBytes) + 1, Qt::Uninitialized);
    // Example: with maxBytes 100 the buffer holds 101 bytes, and a 101-byte read gives false. With
    // maxBytes 0, an empty file yields empty contents and true.
    const IoResult read = readUpTo(fd.get(), buffer.data(), std::size_t(buffer.size()));
    if (read.error != 0 || read.bytes > maxBytes)
        return false;
    buffer.truncate(qsizetype(read.bytes));
    *contents = std::move(buffer);
    return true;
}

// Because kNotARegularFile equals EMEDIUMTYPE, that errno prints as "not a regular file" whatever
// produced it.
QString describeErrno(int error) {
    if (error == kNotARegularFile)
        return QStringLiteral("not a regular file");
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace parlino::durable
