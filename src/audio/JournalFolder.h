#pragma once

#include <QString>

// File names and bookkeeping shared by the recording journal's writer and its recovery scan.
namespace parlino::journalfolder {

// The metadata file beside a sample file: its extension replaced by "json" ("json" appended when
// the name has none).
QString metadataPathFor(const QString& pcmPath);

// Journals open for writing in this process, by sample file path. The recovery scan leaves their
// files alone: a recording may start while the scan runs. Thread-safe.
void markOpen(const QString& pcmPath);
void markClosed(const QString& pcmPath);
bool isOpen(const QString& pcmPath);

} // namespace parlino::journalfolder
