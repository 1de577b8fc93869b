#pragma once

#include "common/Clock.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace parlino::testing {

// An ordered record of calls into fakes, shared by several fakes so that a test sees how their
// calls interleave and when they came. Each entry is stamped with the clock's milliseconds since
// the log was created: "recorder2.start@1500". Thread-safe: fakes are called on worker threads.
class CallLog {
public:
    explicit CallLog(const Clock& clock)
        : m_clock(clock)
        , m_epoch(clock.now()) {}

    void add(const std::string& call) {
        std::lock_guard lock(m_mutex);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - m_epoch);
        m_entries.push_back(call + "@" + std::to_string(ms.count()));
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    // Entries that begin with `prefix`, in order.
    std::vector<std::string> entriesStartingWith(const std::string& prefix) const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> matching;
        for (const auto& entry : m_entries)
            if (entry.rfind(prefix, 0) == 0)
                matching.push_back(entry);
        return matching;
    }
    // Forgets the entries and counts time from now on.
    void restart() {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
        m_epoch = m_clock.now();
    }

private:
    const Clock& m_clock;
    Clock::TimePoint m_epoch;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

} // namespace parlino::testing
