/*
 * Gives each test a temporary root folder and derives from it the XDG config, data and state homes
 * that environment() hands to a launched Parlino, along with the Parlino subfolders inside them.
 * The settings helpers open a fresh QSettings on the same INI file for every call and sync it.
 * Values written here therefore reach a later launch, and values Parlino wrote are seen here.
 * contents() takes a snapshot of every entry under the root for before-and-after comparisons. The
 * constructor already writes one setting, so the settings file exists from the start.
 */
#include "e2e/harness/ParlinoHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>

namespace parlino::testing {

ParlinoHome::ParlinoHome() {
    // A returning user: a first run would open the welcome window over what the tests look at.
    // Tests of the first run remove the flag.
    setSetting(QStringLiteral("hasCompletedOnboarding"), true);
}

QString ParlinoHome::root() const {
    return m_root.path();
}

QString ParlinoHome::configHome() const {
    return m_root.filePath(QStringLiteral("config"));
}

QString ParlinoHome::dataHome() const {
    return m_root.filePath(QStringLiteral("data"));
}

QString ParlinoHome::stateHome() const {
    return m_root.filePath(QStringLiteral("state"));
}

QString ParlinoHome::crashReportsDir() const {
    // Paths below the homes follow a "<home>/Parlino/…" layout; for example, a root of /tmp/x
    // gives /tmp/x/state/Parlino/CrashReports.
    return stateHome() + QStringLiteral("/Parlino/CrashReports");
}

QString ParlinoHome::settingsPath() const {
    return configHome() + QStringLiteral("/Parlino/Parlino.conf");
}

QString ParlinoHome::modelsDir() const {
    return dataHome() + QStringLiteral("/Parlino/Models");
}

QString ParlinoHome::journalDir() const {
    return dataHome() + QStringLiteral("/Parlino/Recovery");
}

void ParlinoHome::setSetting(const QString& key, const QVariant& value) const {
    // Creates the folder of the settings file before the first write on an empty root; mkpath does
    // nothing when the folder already exists.
    QDir().mkpath(QFileInfo(settingsPath()).path());
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(key, value);
    // sync() puts the value on disk now, before a launch that reads it, rather than only when the
    // QSettings object goes out of scope.
    settings.sync();
}

void ParlinoHome::removeSetting(const QString& key) const {
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // Removing a key that the file does not hold leaves the file's values unchanged.
    settings.remove(key);
    settings.sync();
}

QVariant ParlinoHome::setting(const QString& key) const {
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.sync(); // QSettings caches a file per process; this reads what Parlino wrote since
    return settings.value(key);
}

QStringList ParlinoHome::history() const {
    return setting(QStringLiteral("transcriptionHistory")).toStringList();
}

bool ParlinoHome::placeModel(const QString& source, const QString& fileName, bool link) const {
    QDir().mkpath(modelsDir());
    const QString target = QDir(modelsDir()).filePath(fileName);
    // An earlier file or link of the same name is removed first, because QFile::copy and
    // QFile::link do not overwrite an existing target.
    QFile::remove(target);
    return link ? QFile::link(source, target) : QFile::copy(source, target);
}

QStringList ParlinoHome::journalFiles() const {
    // Hidden is included so that dot-named journal files are listed too; an absent journal folder
    // gives an empty list.
    return QDir(journalDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QMap<QString, QByteArray> ParlinoHome::contents() const {
    QMap<QString, QByteArray> contents;
    // Recurses through all subfolders, hidden ones included. Folders and unreadable files map to
    // an empty QByteArray, so a new empty folder still shows up as a new key.
    QDirIterator entries(root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QFile file(path);
        contents.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return contents;
}

QProcessEnvironment ParlinoHome::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Turns on debug output for every category under com.parlino.app. The pattern puts the
    // boot-clock seconds in brackets at the start of each line, which logTime parses.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.parlino.app.*.debug=true"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
               QStringLiteral("[%{time boot}] %{category}: %{message}"));
    // Pointing the three XDG variables into the root keeps the launch's settings, data and state
    // out of the real user folders.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome());
    return env;
}

} // namespace parlino::testing
