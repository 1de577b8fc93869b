#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlino::testing {

// Creates a FIFO at `path`.
inline void makeFifo(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// Keeps a test from hanging on code that blocks on a FIFO: when it still exists after `graceMs`,
// it records that it fired and from then on keeps opening and draining the FIFOs from the other
// side, which lets a blocked open() return (and the read that follows see end of file) and a
// blocked write go on. The grace is a guard against a hang, never reached by code that does not
// block.
class FifoWatchdog {
public:
    explicit FifoWatchdog(QStringList fifos, int graceMs = 10000)
        : m_fifos(std::move(fifos))
        , m_thread([this, graceMs] { watch(graceMs); }) {}
    ~FifoWatchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // The guarded code was still running at the end of the grace: it blocked on a FIFO.
    bool fired() const { return m_fired; }

private:
    void watch(int graceMs) {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(graceMs), [this] { return m_stopped; }))
            return;
        m_fired = true;
        while (!m_stopped) {
            for (const QString& fifo : m_fifos) {
                // O_RDWR on a FIFO never blocks, and counts as the writer a blocked reader awaits;
                // draining it frees a writer blocked on a full pipe.
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
                if (fd < 0)
                    continue;
                char buffer[65536];
                while (::read(fd, buffer, sizeof buffer) > 0) {
                }
                ::close(fd);
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopped; });
        }
    }

    const QStringList m_fifos;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::atomic_bool m_fired{false};
    std::thread m_thread;
};

// Makes the folder `path` read-only for as long as it exists, by mounting it read-only over
// itself (the tests run as root, whom file modes do not stop). Needs CAP_SYS_ADMIN: check
// error() and skip the test when it is not 0.
class ReadOnlyBindMount {
public:
    explicit ReadOnlyBindMount(const QString& path)
        : m_path(QFile::encodeName(path)) {
        if (::mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) != 0) {
            m_error = errno;
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, m_path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                    nullptr) != 0)
            m_error = errno;
    }
    ~ReadOnlyBindMount() { unmount(); }
    ReadOnlyBindMount(const ReadOnlyBindMount&) = delete;
    ReadOnlyBindMount& operator=(const ReadOnlyBindMount&) = delete;

    int error() const { return m_error; }
    std::string description() const { return std::strerror(m_error); }

    void unmount() {
        if (m_mounted && ::umount2(m_path.constData(), 0) != 0)
            ::umount2(m_path.constData(), MNT_DETACH);
        m_mounted = false;
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
    int m_error = 0;
};

} // namespace parlino::testing
