#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace parlino {

// The release manifest: {"version": …, "download_url": …, "release_notes_url"?: …,
// "downloads"?: {platform: url}}. Other members are ignored.
struct UpdateManifest {
    QString version;
    QString downloadURL;
    std::optional<QString> releaseNotesURL;
    QMap<QString, QString> downloads;

    // Nothing when the body is not such an object: a required member missing, any member of the
    // wrong type, or a "version" that names no release (releaseversion::isReleaseVersion).
    static std::optional<UpdateManifest> parse(const QByteArray& body);

    // The https URL listed for `platform` in "downloads", else "download_url" when it is an https
    // URL; nothing otherwise.
    std::optional<QUrl> downloadURLFor(const QString& platform) const;
    // "release_notes_url" when it is an https URL.
    std::optional<QUrl> releaseNotes() const;
};

// `text` as a URL when it parses and is https with a host; links of another scheme are never
// opened.
std::optional<QUrl> httpsUrl(const QString& text);

} // namespace parlino
