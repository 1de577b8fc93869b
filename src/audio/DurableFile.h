#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstddef>

#include <sys/stat.h>

// Small POSIX file helpers for files that must survive a crash or a power cut. Every function
// blocks on file I/O (and fsync); none throws. Errors are errno values (0: success).
namespace parlino::durable {

// Owns a file descriptor and closes it on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept
        : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    // Closes the descriptor now; returns the errno of close() or 0.
    int reset();

private:
    int m_fd = -1;
};

struct IoResult {
    std::size_t bytes = 0; // transferred before the error (all of them when error is 0)
    int error = 0;
};

// Writes all `size` bytes at the descriptor's position, continuing after short writes and EINTR.
IoResult writeAll(int fd, const void* data, std::size_t size);
// Reads up to `size` bytes, continuing after short reads and EINTR; stops early at end of file.
IoResult readUpTo(int fd, void* data, std::size_t size);

// The error of the functions below for an entry that is not a regular file (a FIFO, a device, a
// socket, a folder): an errno value that file operations never return themselves. A symbolic
// link that is not followed gives ELOOP.
constexpr int kNotARegularFile = EMEDIUMTYPE;

// Opens (creating when missing) a regular file readable and writable only by the user (0600,
// whatever the umask), truncated when `truncate`, for writing (and reading when `readable`).
// Never follows a symbolic link in the last component and never blocks on a special file.
// Returns an invalid descriptor and sets `error` on failure.
UniqueFd openPrivateForWriting(const QString& path, bool exclusive, bool truncate, int* error,
                               bool readable = false);

// Opens an existing regular file for reading and fills `info`. Opened non-blocking, so that a
// FIFO or a device in its place cannot hang the caller, and checked with fstat: anything but a
// regular file gives kNotARegularFile. With `followLinks` false, a symbolic link gives ELOOP.
// Returns an invalid descriptor and sets `error` on failure.
UniqueFd openRegularForReading(const QString& path, bool followLinks, struct stat* info,
                               int* error);
// The same for the entry `name` of the folder open as `folderFd` (or, with AT_FDCWD, for a path
// relative to the working folder).
UniqueFd openRegularForReadingAt(int folderFd, const QString& name, bool followLinks,
                                 struct stat* info, int* error);

// The kind of the entry at `path`, without following a link in its last component.
enum class EntryKind { missing, regularFile, other };
EntryKind entryKind(const QString& path);
// The same for the entry `name` of the folder open as `folderFd`; fills `info`, when given, with
// the entry's status.
EntryKind entryKindAt(int folderFd, const QString& name, struct stat* info = nullptr);

// Creates the folder `path` and its missing parents. The last folder is made private (0700,
// whatever the umask) only when this call created it: an existing folder, or a link to one (a
// data folder moved to another disk), keeps its mode. Returns 0 or the errno of the failed step.
int createPrivateFolder(const QString& path);

// Replaces `path` with `contents` so that a crash leaves either the old or the new file: writes a
// private temporary sibling (`path` + temporarySuffix()), syncs it, renames it over `path` and
// syncs the folder. Returns 0 or the errno of the step that failed (the temporary is removed).
int replaceFileAtomically(const QString& path, const QByteArray& contents);
QString temporarySuffix();

// Makes the folder's entries (files created, renamed or removed in it) durable. Returns 0 or errno.
int syncDirectory(const QString& path);

// Reads a whole regular file of at most `maxBytes` bytes, never through a symbolic link in the
// last component and never blocking on a special file. False when it cannot be read, is not a
// regular file or is larger. Fills `info`, when given, with the file's status.
bool readSmallFile(const QString& path, std::size_t maxBytes, QByteArray* contents,
                   struct stat* info = nullptr);
// The same for the entry `name` of the folder open as `folderFd`.
bool readSmallFileAt(int folderFd, const QString& name, std::size_t maxBytes, QByteArray* contents,
                     struct stat* info = nullptr);

// strerror() as a QString; "not a regular file" for kNotARegularFile.
QString describeErrno(int error);

} // namespace parlino::durable
