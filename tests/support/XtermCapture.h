#pragma once

#include "support/WaitFor.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

namespace parlino::testing {

// A real xterm on the test display whose terminal is read back byte for byte: its program puts
// the terminal in raw mode (no line editing, nothing echoed, a pasted line break arrives as the
// carriage return that Enter sends) and copies every byte xterm sends it into a file. The
// process's event loop runs during the waits. Killed when the object goes.
class XtermCapture {
public:
    XtermCapture() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        m_xterm.setProcessEnvironment(environment);
    }
    ~XtermCapture() {
        m_xterm.kill();
        m_xterm.waitForFinished();
    }
    XtermCapture(const XtermCapture&) = delete;
    XtermCapture& operator=(const XtermCapture&) = delete;

    // Starts xterm, with `options` before its program (such as "-name" and "-class" for the
    // WM_CLASS another application's window has), and waits until its program runs; false when
    // it did not.
    bool start(const QStringList& options = {}) {
        if (!m_folder.isValid())
            return false;
        m_xterm.start(QStringLiteral("xterm"),
                      QStringList{QStringLiteral("-u8")} + options +
                          QStringList{QStringLiteral("-e"), QStringLiteral("sh"),
                                      QStringLiteral("-c"),
                                      QStringLiteral("stty raw -echo; echo $WINDOWID > '%1'; "
                                                     "exec cat > '%2'")
                                          .arg(windowFile(), receivedFile())});
        if (!m_xterm.waitForStarted() || !waitUntil([&] { return QFile(windowFile()).size() > 0; }))
            return false;
        QFile file(windowFile());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_window = file.readAll().trimmed().toULongLong();
        return m_window != 0;
    }

    // xterm's top-level window.
    unsigned long window() const { return m_window; }

    // Gives xterm the keyboard focus as a click would (there is no window manager).
    bool focus() const {
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                  QString::number(m_window)}) == 0;
    }

    // Everything the terminal received so far.
    QByteArray received() const {
        QFile file(receivedFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Waits until the terminal received at least `bytes` bytes and returns what it received.
    QByteArray waitForBytes(qsizetype bytes,
                            std::chrono::milliseconds limit = defaultWaitLimitMs) const {
        QByteArray got;
        waitUntil(
            [&] {
                got = received();
                return got.size() >= bytes;
            },
            limit);
        return got;
    }

private:
    QString windowFile() const { return m_folder.filePath(QStringLiteral("window")); }
    QString receivedFile() const { return m_folder.filePath(QStringLiteral("received")); }

    QTemporaryDir m_folder;
    QProcess m_xterm;
    unsigned long m_window = 0;
};

} // namespace parlino::testing
