#pragma once

#include <QObject>
#include <QString>

namespace parlino::testing {

// Stands in for the update checker in the settings window: the same properties and operations,
// with the state set by the test and the operations counted.
class FakeUpdateChecker final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool automaticallyChecksForUpdates MEMBER automaticallyChecksForUpdates NOTIFY
                   automaticallyChecksForUpdatesChanged)
    Q_PROPERTY(bool canCheck MEMBER canCheck CONSTANT)
    Q_PROPERTY(QString stateName MEMBER stateName NOTIFY stateChanged)
    Q_PROPERTY(QString availableVersion MEMBER availableVersion NOTIFY stateChanged)
    Q_PROPERTY(QString failureMessage MEMBER failureMessage NOTIFY stateChanged)

public:
    void setState(QString name, QString version = {}, QString message = {}) {
        stateName = std::move(name);
        availableVersion = std::move(version);
        failureMessage = std::move(message);
        Q_EMIT stateChanged();
    }

    Q_INVOKABLE void checkNow() { ++checks; }
    Q_INVOKABLE void openDownload() { ++downloadsOpened; }

    bool automaticallyChecksForUpdates = true;
    bool canCheck = true; // a manifest address is configured
    QString stateName = QStringLiteral("idle");
    QString availableVersion;
    QString failureMessage;
    int checks = 0;
    int downloadsOpened = 0;

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged();
    void stateChanged();
};

} // namespace parlino::testing
