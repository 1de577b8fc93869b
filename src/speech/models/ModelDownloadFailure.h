#pragma once

#include "speech/models/ModelDownload.h"

#include <QNetworkReply>
#include <QString>
#include <QUrl>

namespace parlino {

// How a model file's transfer ended without the whole file.
struct FailedTransfer {
    QUrl url;         // the address asked for last (after redirects)
    QString fileName; // the model file's name
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;      // Qt's description of `error`
    int status = 0;         // the HTTP status; 0 when the server never answered
    bool cancelled = false; // the caller cancelled it
    QString modelsFolder;   // where a model file can be placed by hand
};

// The error a failed transfer reports, in words for the status line. A server that was never
// reached (its name unknown, the connection refused or lost before any answer) is said to be
// unreachable, with where the file can be placed by hand instead (the home folder written "~").
ModelDownloadError describeFailedTransfer(const FailedTransfer& transfer);

} // namespace parlino
