#pragma once

#include "audio/JournalWriter.h"
#include "fakes/CallLog.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace parlino::testing {

// What one fake journal received; outlives the journal so that tests can look at it afterwards.
class FakeJournalContents {
public:
    enum class State { open, kept, discarded };

    State state() const;
    // Everything appended while open, in order.
    std::vector<float> samples() const;
    // The owner dropped the journal (while open: as a crash or a destroyed engine would).
    bool released() const;

private:
    friend class FakeJournalWriter;
    mutable std::mutex m_mutex;
    State m_state = State::open;
    std::vector<float> m_samples;
    bool m_released = false;
};

// A recording journal in memory. Calls are recorded in a CallLog as "journal1.open",
// "journal1.append 32000" (the sample count), "journal1.keep", "journal1.discard", and
// "journal1.releasedOpen" when it is dropped without being kept or discarded.
class FakeJournalWriter final : public JournalWriter {
public:
    FakeJournalWriter(std::string name, std::shared_ptr<FakeJournalContents> contents,
                      std::shared_ptr<CallLog> log);
    ~FakeJournalWriter() override;

    void append(const std::vector<float>& samples) override;
    void keep() override;
    void discard() override;

private:
    void close(FakeJournalContents::State state, const char* call);

    const std::string m_name;
    std::shared_ptr<FakeJournalContents> m_contents;
    std::shared_ptr<CallLog> m_log;
};

// Opens FakeJournalWriters named journal1, journal2, …; throws Error(failure) while a failure is
// set, the way a journal whose folder cannot be created does.
class FakeJournalFactory {
public:
    explicit FakeJournalFactory(std::shared_ptr<CallLog> log);

    void setFailure(std::optional<QString> failure);
    JournalWriterFactory factory();
    // What the journal opened n-th (1-based) received; null when there is none.
    std::shared_ptr<const FakeJournalContents> journal(int n) const;
    int openedCount() const;

private:
    std::shared_ptr<CallLog> m_log;
    mutable std::mutex m_mutex;
    std::optional<QString> m_failure;
    std::vector<std::shared_ptr<FakeJournalContents>> m_opened;
};

} // namespace parlino::testing
