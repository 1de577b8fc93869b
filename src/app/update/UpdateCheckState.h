#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace parlino {

// A newer release found by the update check. URLs are https only.
struct AppUpdate {
    QString version;  // the manifest's version without leading and trailing "v"/"V"
    QUrl downloadURL; // empty when neither the manifest nor the build names one
    std::optional<QUrl> releaseNotesURL;

    bool operator==(const AppUpdate&) const = default;
};

// What the update checker shows.
struct UpdateCheckState {
    enum class Kind { available, failed, idle, checking, upToDate };

    Kind kind = Kind::idle;
    std::optional<AppUpdate> update; // with `available`
    QString message;                 // with `failed`: the error's description

    static UpdateCheckState idle() { return {}; }
    static UpdateCheckState checking() { return {Kind::checking, std::nullopt, {}}; }
    static UpdateCheckState upToDate() { return {Kind::upToDate, std::nullopt, {}}; }
    static UpdateCheckState available(AppUpdate update) {
        return {Kind::available, std::move(update), {}};
    }
    static UpdateCheckState failed(QString message) {
        return {Kind::failed, std::nullopt, std::move(message)};
    }

    bool operator==(const UpdateCheckState&) const = default;
};

} // namespace parlino
