/*
 * Parses the release manifest's JSON strictly and hands out only https links from it, falling back
 * from a platform's entry to the general download link.
 */
#include "app/update/UpdateManifest.h"

#include "app/update/ReleaseVersion.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace parlino {

std::optional<QUrl> httpsUrl(const QString& text) {
    // StrictMode rejects text with characters a URL may not hold instead of correcting them.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<UpdateManifest> UpdateManifest::parse(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue download = object.value(QLatin1String("download_url"));
    const QJsonValue notes = object.value(QLatin1String("release_notes_url"));
    const QJsonValue downloads = object.value(QLatin1String("downloads"));
    // "version" and "download_url" must be strings, and "version" must also pass isReleaseVersion.
    if (!version.isString() || !download.isString() ||
        !releaseversion::isReleaseVersion(version.toString()))
        return std::nullopt;
    UpdateManifest manifest{version.toString(), download.toString(), std::nullopt, {}};
    // An absent or null "release_notes_url" is allowed; any other non-string value rejects the
    // whole manifest.
    if (notes.isString())
        manifest.releaseNotesURL = notes.toString();
    else if (!notes.isUndefined() && !notes.isNull())
        return std::nullopt;
    if (downloads.isObject()) {
        const QJsonObject platforms = downloads.toObject();
        for (auto it = platforms.begin(); it != platforms.end(); ++it) {
            // One non-string value in "downloads" rejects the whole manifest, not just that entry.
            if (!it.value().isString())
                return std::nullopt;
            manifest.downloads.insert(it.key(), it.value().toString());
        }
    } else if (!downloads.isUndefined() && !downloads.isNull()) {
        return std::nullopt;
    }
    return manifest;
}

std::optional<QUrl> UpdateManifest::downloadURLFor(const QString& platform) const {
    // A platform entry that is not an https URL falls through to "download_url".
    if (const auto listed = downloads.constFind(platform); listed != downloads.constEnd())
        if (const auto url = httpsUrl(*listed))
            return url;
    return httpsUrl(downloadURL);
}

std::optional<QUrl> UpdateManifest::releaseNotes() const {
    return releaseNotesURL ? httpsUrl(*releaseNotesURL) : std::nullopt;
}

} // namespace parlino
