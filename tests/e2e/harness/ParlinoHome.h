#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

namespace parlino::testing {

// The private folders one launch or a series of launches of Parlino runs with: its settings file
// ($XDG_CONFIG_HOME), its data folder ($XDG_DATA_HOME, with the models and the recording journal)
// and its state folder ($XDG_STATE_HOME, with the crash reports), all below one root. Prepared
// before a launch and read back after it; removed when the object goes. It starts as a returning
// user's: onboarding is complete.
class ParlinoHome {
public:
    ParlinoHome();

    // The folder that holds the three; empty until something is placed or Parlino writes.
    QString root() const;
    QString configHome() const;
    QString dataHome() const;
    QString stateHome() const;
    QString crashReportsDir() const;
    QString settingsPath() const;
    QString modelsDir() const;
    QString journalDir() const;

    // Stores `value` under `key` in the settings file, as a user's earlier run would have.
    void setSetting(const QString& key, const QVariant& value) const;
    void removeSetting(const QString& key) const;
    // The value of `key` as the file holds it now (read anew: another process writes it).
    QVariant setting(const QString& key) const;
    // The transcript history, newest first.
    QStringList history() const;

    // Copies (or, with `link`, symlinks) `source` into the models folder as `fileName`; false when
    // that failed.
    bool placeModel(const QString& source, const QString& fileName, bool link = false) const;
    // The files of the recording journal, by name.
    QStringList journalFiles() const;
    // Every entry below the root with each file's content, to compare before and after a launch.
    QMap<QString, QByteArray> contents() const;

    // The environment a launch gets: this process's, with the private folders and Parlino's debug
    // log on, each log line prefixed by the seconds of the monotonic clock (milliseconds as
    // QElapsedTimer::msecsSinceReference counts them, so this process can compare).
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_root;
};

} // namespace parlino::testing
