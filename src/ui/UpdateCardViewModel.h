#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace parlino {

// A newer release, as the tray panel's update card shows it.
struct UpdateNotice {
    QString version;
    bool hasReleaseNotes = false;

    bool operator==(const UpdateNotice&) const = default;
};

// The tray panel's update card: shown while the update check has found a newer release, with
// "Install" (the release's download page in the browser; Parlino does not install updates
// itself) and, when the release has notes, "Release Notes". The application feeds it the update
// checker's outcome.
//
// Main thread only. Properties notify only when a value really changes.
class UpdateCardViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showsReleaseNotes READ showsReleaseNotes NOTIFY changed)
    Q_PROPERTY(QString installButton READ installButton CONSTANT)
    Q_PROPERTY(QString releaseNotesButton READ releaseNotesButton CONSTANT)

public:
    struct Operations {
        std::function<void()> openDownload;
        std::function<void()> openReleaseNotes;
    };

    explicit UpdateCardViewModel(Operations operations, QObject* parent = nullptr);

    // The release found, or none (nothing to show).
    void setNotice(std::optional<UpdateNotice> notice);

    bool shown() const { return m_notice.has_value(); }
    QString title() const;
    bool showsReleaseNotes() const { return m_notice && m_notice->hasReleaseNotes; }
    QString installButton() const { return QStringLiteral("Install"); }
    QString releaseNotesButton() const { return QStringLiteral("Release Notes"); }

    // "Update 1.4.0 available".
    static QString titleFor(const QString& version);

    Q_INVOKABLE void install();
    Q_INVOKABLE void openReleaseNotes();

Q_SIGNALS:
    void changed();

private:
    Operations m_operations;
    std::optional<UpdateNotice> m_notice;
};

} // namespace parlino
