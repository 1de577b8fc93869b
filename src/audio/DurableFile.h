#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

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

// Opens (creating when missing) a file readable and writable only by the user (0600, whatever the
// umask), truncated when `truncate`. Returns an invalid descriptor and sets `error` on failure.
UniqueFd openPrivateForWriting(const QString& path, bool exclusive, bool truncate, int* error);

// Replaces `path` with `contents` so that a crash leaves either the old or the new file: writes a
// private temporary sibling (`path` + temporarySuffix()), syncs it, renames it over `path` and
// syncs the folder. Returns 0 or the errno of the step that failed (the temporary is removed).
int replaceFileAtomically(const QString& path, const QByteArray& contents);
QString temporarySuffix();

// Makes the folder's entries (files created, renamed or removed in it) durable. Returns 0 or errno.
int syncDirectory(const QString& path);

// Reads a whole file of at most `maxBytes` bytes. False when it cannot be read or is larger.
bool readSmallFile(const QString& path, std::size_t maxBytes, QByteArray* contents);

// strerror() as a QString.
QString describeErrno(int error);

} // namespace parlino::durable
