/*
 * Keeps journals in memory. Each call of the factory's closure makes a FakeJournalContents, stores
 * it, and returns a FakeJournalWriter named by its 1-based opening number. The writer writes into
 * that contents under the contents' own mutex. The contents stay reachable through journal(n)
 * after the writer is destroyed, so a test can check its final state, its samples and whether it
 * was released while still open.
 */
#include "fakes/FakeJournalWriter.h"

#include "common/Error.h"

namespace parlino::testing {

FakeJournalContents::State FakeJournalContents::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::vector<float> FakeJournalContents::samples() const {
    std::lock_guard lock(m_mutex);
    return m_samples;
}

bool FakeJournalContents::released() const {
    std::lock_guard lock(m_mutex);
    return m_released;
}

FakeJournalWriter::FakeJournalWriter(std::string name,
                                     std::shared_ptr<FakeJournalContents> contents,
                                     std::shared_ptr<CallLog> log)
    : m_name(std::move(name))
    , m_contents(std::move(contents))
    , m_log(std::move(log)) {
    m_log->add(m_name + ".open");
}

FakeJournalWriter::~FakeJournalWriter() {
    // The destructor takes the contents' mutex, so it can overlap an append from another thread.
    // releasedOpen is logged only when neither keep nor discard ran first.
    std::lock_guard lock(m_contents->m_mutex);
    m_contents->m_released = true;
    if (m_contents->m_state == FakeJournalContents::State::open)
        m_log->add(m_name + ".releasedOpen");
}

void FakeJournalWriter::append(const std::vector<float>& samples) {
    std::lock_guard lock(m_contents->m_mutex);
    // Empty appends, and appends after keep or discard, change nothing and leave no log entry.
    if (samples.empty() || m_contents->m_state != FakeJournalContents::State::open)
        return;
    m_log->add(m_name + ".append " + std::to_string(samples.size()));
    m_contents->m_samples.insert(m_contents->m_samples.end(), samples.begin(), samples.end());
}

void FakeJournalWriter::close(FakeJournalContents::State state, const char* call) {
    std::lock_guard lock(m_contents->m_mutex);
    // Only the first keep or discard takes effect and is logged, so a kept journal can never
    // become discarded.
    if (m_contents->m_state != FakeJournalContents::State::open)
        return;
    m_contents->m_state = state;
    m_log->add(m_name + "." + call);
}

void FakeJournalWriter::keep() {
    close(FakeJournalContents::State::kept, "keep");
}

void FakeJournalWriter::discard() {
    close(FakeJournalContents::State::discarded, "discard");
}

FakeJournalFactory::FakeJournalFactory(std::shared_ptr<CallLog> log)
    : m_log(std::move(log)) {}

void FakeJournalFactory::setFailure(std::optional<QString> failure) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(failure);
}

JournalWriterFactory FakeJournalFactory::factory() {
    // The closure captures this, so the factory must outlive every use of it. A set failure throws
    // before anything is stored, so openedCount does not grow. Contents are pushed before the name
    // is built, so the first journal is journal1.
    return [this]() -> std::unique_ptr<JournalWriter> {
        std::lock_guard lock(m_mutex);
        if (m_failure)
            throw Error(*m_failure);
        auto contents = std::make_shared<FakeJournalContents>();
        m_opened.push_back(contents);
        return std::make_unique<FakeJournalWriter>("journal" + std::to_string(m_opened.size()),
                                                   contents, m_log);
    };
}

std::shared_ptr<const FakeJournalContents> FakeJournalFactory::journal(int n) const {
    std::lock_guard lock(m_mutex);
    if (n < 1 || n > static_cast<int>(m_opened.size()))
        return nullptr;
    return m_opened[n - 1];
}

int FakeJournalFactory::openedCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_opened.size());
}

} // namespace parlino::testing
