#include "audio/JournalFolder.h"

#include <QSet>

#include <mutex>

namespace parlino::journalfolder {

namespace {

struct OpenJournals {
    std::mutex mutex;
    QSet<QString> pcmPaths;
};

OpenJournals& openJournals() {
    static OpenJournals journals;
    return journals;
}

} // namespace

QString metadataPathFor(const QString& pcmPath) {
    const qsizetype slash = pcmPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = pcmPath.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the file name (".pcm") begins a hidden name, not an extension.
    const bool hasExtension = dot > slash + 1;
    return (hasExtension ? pcmPath.left(dot) : pcmPath) + QStringLiteral(".json");
}

void markOpen(const QString& pcmPath) {
    auto& journals = openJournals();
    std::lock_guard lock(journals.mutex);
    journals.pcmPaths.insert(pcmPath);
}

void markClosed(const QString& pcmPath) {
    auto& journals = openJournals();
    std::lock_guard lock(journals.mutex);
    journals.pcmPaths.remove(pcmPath);
}

bool isOpen(const QString& pcmPath) {
    auto& journals = openJournals();
    std::lock_guard lock(journals.mutex);
    return journals.pcmPaths.contains(pcmPath);
}

} // namespace parlino::journalfolder
