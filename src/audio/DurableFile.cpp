#include "audio/DurableFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlino::durable {

namespace {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        m_fd = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

int UniqueFd::reset() {
    if (m_fd < 0)
        return 0;
    // close() is not retried after EINTR on Linux: the descriptor is released either way.
    const int result = ::close(m_fd);
    m_fd = -1;
    return result == 0 ? 0 : errno;
}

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

UniqueFd openPrivateForWriting(const QString& path, bool exclusive, bool truncate, int* error) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (exclusive)
        flags |= O_EXCL;
    if (truncate)
        flags |= O_TRUNC;
    UniqueFd fd(::open(nativePath(path).constData(), flags, 0600));
    if (!fd.valid() || ::fchmod(fd.get(), 0600) != 0) {
        *error = errno;
        return {};
    }
    *error = 0;
    return fd;
}

QString temporarySuffix() {
    return QStringLiteral(".tmp");
}

int replaceFileAtomically(const QString& path, const QByteArray& contents) {
    const QString temporary = path + temporarySuffix();
    int error = 0;
    UniqueFd fd = openPrivateForWriting(temporary, /*exclusive=*/false, /*truncate=*/true, &error);
    if (!fd.valid())
        return error;
    error = writeAll(fd.get(), contents.constData(), std::size_t(contents.size())).error;
    if (error == 0 && ::fsync(fd.get()) != 0)
        error = errno;
    if (const int closeError = fd.reset(); error == 0)
        error = closeError;
    if (error == 0 &&
        ::rename(nativePath(temporary).constData(), nativePath(path).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(nativePath(temporary).constData());
        return error;
    }
    return syncDirectory(QFileInfo(path).absolutePath());
}

int syncDirectory(const QString& path) {
    UniqueFd fd(::open(nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

bool readSmallFile(const QString& path, std::size_t maxBytes, QByteArray* contents) {
    UniqueFd fd(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // One byte more than allowed tells a file that grew past the limit after fstat.
    QByteArray buffer(qsizetype(maxBytes) + 1, Qt::Uninitialized);
    const IoResult read = readUpTo(fd.get(), buffer.data(), std::size_t(buffer.size()));
    if (read.error != 0 || read.bytes > maxBytes)
        return false;
    buffer.truncate(qsizetype(read.bytes));
    *contents = std::move(buffer);
    return true;
}

QString describeErrno(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace parlino::durable
