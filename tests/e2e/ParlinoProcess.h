#pragma once

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace parlino::testing {

// Parlino started as the run command starts it, with its debug log on and private settings,
// data and state folders (each launch its own unless `home` is shared), plus `extra`
// environment. `prepare` gets the launch's home folder (see home()) before the start, to place
// settings or models there. Stopped when the test ends.
class ParlinoProcess {
public:
    explicit ParlinoProcess(const QProcessEnvironment& extra = {},
                            const std::function<void(const QString& home)>& prepare = {}) {
        // A returning user: a first run would open the welcome window over what the tests
        // look at.
        QSettings(m_home.filePath(QStringLiteral("config/Parlino/Parlino.conf")),
                  QSettings::IniFormat)
            .setValue(QStringLiteral("hasCompletedOnboarding"), true);
        if (prepare)
            prepare(m_home.path());
        m_prepared = homeContents();
        start(extra);
    }
    ~ParlinoProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished();
        }
    }
    ParlinoProcess(const ParlinoProcess&) = delete;
    ParlinoProcess& operator=(const ParlinoProcess&) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    const QString& output() const { return m_output; }
    // The folder that holds this launch's config/, data/ and state/ folders.
    QString home() const { return m_home.path(); }
    // Whether the home folder holds exactly what it held before the start, byte for byte.
    bool homeIsUnchanged() const { return homeContents() == m_prepared; }
    // After the process ended by itself: whether it exited (rather than crashed) with `code`.
    bool exitedWith(int code) const {
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == code;
    }

    // Reads the output until `line` appears; gives up after `limit`, when the process ends, or
    // when `failure` appears first.
    bool waitForLine(const QString& line, const QString& failure = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!m_output.contains(line)) {
            if (std::chrono::steady_clock::now() > deadline || !isRunning() ||
                (!failure.isEmpty() && m_output.contains(failure)))
                return false;
            m_process.waitForReadyRead(100);
            readOutput();
        }
        return true;
    }

    // Like waitForLine, for a `line` that appears after the first `offset` characters of the
    // output (an earlier line of the same text does not count).
    bool waitForLineAfter(qsizetype offset, const QString& line,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_output.indexOf(line, offset) < 0) {
            if (std::chrono::steady_clock::now() > deadline || !isRunning())
                return false;
            m_process.waitForReadyRead(100);
            readOutput();
        }
        return true;
    }

    // Whether `line` has appeared in the output so far; does not wait, so that a caller can
    // serve events meanwhile.
    bool hasPrinted(const QString& line) {
        readOutput();
        return m_output.contains(line);
    }

    // Waits until the process has ended by itself; false when it still runs after `limit`.
    bool waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const bool ended = m_process.waitForFinished(int(limit.count()));
        readOutput();
        return ended;
    }

private:
    void start(const QProcessEnvironment& extra) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("com.parlino.app.*.debug=true"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(qEnvironmentVariable("PARLINO_BINARY_DIR") +
                        QStringLiteral("/src/app/parlino"));
        m_process.waitForStarted();
    }

    void readOutput() { m_output += QString::fromUtf8(m_process.readAll()); }

    // Every entry below the home folder with the content of each file.
    QMap<QString, QByteArray> homeContents() const {
        QMap<QString, QByteArray> contents;
        QDirIterator entries(m_home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            QFile file(path);
            contents.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return contents;
    }

    QTemporaryDir m_home;
    QProcess m_process;
    QString m_output;
    QMap<QString, QByteArray> m_prepared;
};

} // namespace parlino::testing
