#pragma once

#include "common/Cancellation.h"
#include "speech/models/ModelDownload.h"
#include "speech/models/ModelSource.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace parlino {

// The downloaded recognition models: one ggml file per catalogue id in a private folder (0700
// when the store creates it, files 0600), fetched from the model hub. A download goes to
// "<file>.part", resumes from there, is checked against the size and SHA-256 the hub reports (or
// pinned values) and is then renamed into place; those values and the file's modification time
// are recorded in "<file>.verified" so that every later load can check the file again. A file
// placed by hand has no record; the structure check before loading (validateModelFile) still
// applies to it. No check blocks on a FIFO or another special file in the place of a file.
//
// Blocking file-system calls; download() needs a thread that runs a Qt event loop. The store
// must outlive its running downloads. Not synchronised: use it from one thread.
class ModelStore {
public:
    explicit ModelStore(QString folder, QUrl hubBaseUrl = modelHubBaseUrl());

    const QString& folder() const { return m_folder; }

    // Where the model of `catalogueId` is kept, and its partial download; empty for unknown ids.
    QString filePath(const QString& catalogueId) const;
    QString partialPath(const QString& catalogueId) const;

    // The model's file is in place: not empty, and of the recorded size when a record exists.
    bool isInstalled(const QString& catalogueId) const;
    // A download of the model began and did not finish.
    bool hasPartialDownload(const QString& catalogueId) const;

    // The model's path once its size matches the record (when there is one), its SHA-256 too
    // when the file was modified since it was last found intact (the record then takes the new
    // time), and its structure passes validateModelFile. May read the whole file: run it on a
    // worker. Throws ModelFileError, or Error for an unknown id.
    QString verifiedPath(const QString& catalogueId) const;

    // Downloads the model unless it is installed, and returns its path. An installed file that
    // failed verifiedPath in this process, and has not changed since, is replaced (a load's
    // failure is what leads the user to download again; a load never starts a download of a file
    // it has not found damaged). A partial download is resumed, and fetched again from the start
    // when it turns out not to be the beginning of the file. Progress is the
    // completed fraction of the file, reported only while it is fetched. Throws ModelDownloadError,
    // or Error for an unknown id or a folder that cannot be created.
    QCoro::Task<QString> download(QString catalogueId, DownloadProgress progress = {},
                                  CancellationToken cancellation = {});

private:
    ModelSource sourceOf(const QString& catalogueId) const;
    QString recordPath(const ModelSource& source) const;
    // verifiedPath's checks. Throws ModelFileError.
    void checkFile(const ModelSource& source, const QString& path) const;

    QString m_folder;
    QUrl m_hubBaseUrl;
};

} // namespace parlino
