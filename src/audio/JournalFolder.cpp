/*
 * Keeps two process-wide sets of sample file paths, each a function-local static behind its own
 * mutex, together with helpers for the journal's file names. Paths are compared as exact strings,
 * so the same file spelled two ways counts as two entries.
 */
#include "audio/JournalFolder.h"

#include <QSet>
#include <QUuid>

#include <mutex>

namespace parlino::journalfolder {

namespace {

// A set of sample file paths shared by the threads of this process.
struct JournalSet {
    std::mutex mutex;
    QSet<QString> pcmPaths;

    void insert(const QString& pcmPath) {
        std::lock_guard lock(mutex);
        pcmPaths.insert(pcmPath);
    }
    void remove(const QString& pcmPath) {
        std::lock_guard lock(mutex);
        pcmPaths.remove(pcmPath);
    }
    bool contains(const QString& pcmPath) {
        std::lock_guard lock(mutex);
        return pcmPaths.contains(pcmPath);
    }
};

JournalSet& openJournals() {
    // A function-local static is built thread-safely on first use.
    static JournalSet journals;
    return journals;
}

JournalSet& uncountableJournals() {
    static JournalSet journals;
    return journals;
}

} // namespace

QString metadataPathFor(const QString& pcmPath) {
    const qsizetype slash = pcmPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = pcmPath.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the file name (".pcm") begins a hidden name, not an extension.
    const bool hasExtension = dot > slash + 1;
    // Examples: "/x/rec.pcm" gives "/x/rec.json"; "/x/.pcm" gives "/x/.pcm.json"; "/a/b.c/file"
    // gives "/a/b.c/file.json", because a dot before the last slash is ignored.
    return (hasExtension ? pcmPath.left(dot) : pcmPath) + QStringLiteral(".json");
}

bool isJournalBaseName(const QString& baseName) {
    // Length 36 is the hyphenated form without braces. Comparing with toUpper() rejects any
    // lower-case hexadecimal digit.
    return baseName.size() == 36 && baseName == baseName.toUpper() &&
           !QUuid::fromString(baseName).isNull();
}

void markOpen(const QString& pcmPath) {
    openJournals().insert(pcmPath);
}

void markClosed(const QString& pcmPath) {
    openJournals().remove(pcmPath);
}

bool isOpen(const QString& pcmPath) {
    return openJournals().contains(pcmPath);
}

void markUncountable(const QString& pcmPath) {
    uncountableJournals().insert(pcmPath);
}

void clearUncountable(const QString& pcmPath) {
    uncountableJournals().remove(pcmPath);
}

bool isUncountable(const QString& pcmPath) {
    return uncountableJournals().contains(pcmPath);
}

} // namespace parlino::journalfolder
