#pragma once

#include "speech/models/GgmlLayout.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace parlino {

using ggml_layout::ModelFamily;

// Where the ggml file of a catalogue model comes from on the public model hub, and what it
// must be.
struct ModelSource {
    QString repository; // "organisation/name" on the hub
    QString fileName;   // the file's name, in the repository and in the models folder
    ModelFamily family;
    // Size in bytes and lower-case hexadecimal SHA-256 known in advance; when unset, the values
    // the hub reports for the file are used.
    std::optional<qint64> pinnedSize;
    QByteArray pinnedSha256;
};

// The source of the catalogue model `catalogueId`; nothing for an id the catalogue lacks.
std::optional<ModelSource> modelSource(const QString& catalogueId);

// The hub's address: $PARLINO_MODEL_BASE_URL when it holds an http(s) URL (tests point it at a
// loopback server), else the public hub.
QUrl modelHubBaseUrl();

// <base>/<repository>/resolve/main/<file>: the hub's download address of a file.
QUrl modelFileUrl(const QUrl& base, const ModelSource& source);

} // namespace parlino
