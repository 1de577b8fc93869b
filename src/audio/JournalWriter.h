#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace parlino {

// The on-disk journal of one batch recording as the transcription engine writes it. Calls come
// from the engine one at a time; each may block on file I/O (fsync), so the engine runs them on
// a worker thread.
class JournalWriter {
public:
    virtual ~JournalWriter() = default;

    // Appends 16 kHz mono samples. Write errors are handled (and logged) inside; never throws.
    virtual void append(const std::vector<float>& samples) = 0;
    // Closes the journal and leaves its files for recovery at the next launch.
    virtual void keep() = 0;
    // Closes the journal and deletes its files.
    virtual void discard() = 0;
};

// Opens a new journal (creating its files at once); throws Error when that fails.
using JournalWriterFactory = std::function<std::unique_ptr<JournalWriter>()>;

} // namespace parlino
