#pragma once

#include <QString>

// File names and bookkeeping shared by the recording journal's writer and its recovery scan.
namespace parlino::journalfolder {

// The metadata file beside a sample file: its extension replaced by "json" ("json" appended when
// the name has none).
QString metadataPathFor(const QString& pcmPath);

// The base names the journal gives its files: a UUID in its upper-case text form without braces.
// The recovery scan reads and removes only files named so.
bool isJournalBaseName(const QString& baseName);

// Journals open for writing in this process, by sample file path. The recovery scan leaves their
// files alone: a recording may start while the scan runs. Thread-safe.
void markOpen(const QString& pcmPath);
void markClosed(const QString& pcmPath);
bool isOpen(const QString& pcmPath);

// Journals whose recovery attempt could neither be counted nor the journal removed (a read-only
// folder): the scan does not offer them again in this process while their folder stays
// read-only. Thread-safe.
void markUncountable(const QString& pcmPath);
void clearUncountable(const QString& pcmPath);
bool isUncountable(const QString& pcmPath);

} // namespace parlino::journalfolder
