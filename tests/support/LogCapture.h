#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <mutex>
#include <string>
#include <vector>

namespace parlino::testing {

// Records the messages logged while it exists, with debug output of Parlino's categories turned
// on, and passes them on to the handler installed before it. Captures nest (a fixture's and a
// test's own): every live capture records each message, and they end in the reverse order of
// their start, as scoped objects do. Messages may come from any thread.
class LogCapture {
public:
    LogCapture() {
        std::lock_guard lock(mutex());
        m_outer = innermost();
        innermost() = this;
        if (!m_outer) {
            previousHandler() = qInstallMessageHandler(&LogCapture::handle);
            QLoggingCategory::setFilterRules(QStringLiteral("com.parlino.app.*.debug=true"));
        }
    }
    ~LogCapture() {
        std::lock_guard lock(mutex());
        innermost() = m_outer;
        if (!m_outer) {
            QLoggingCategory::setFilterRules(QString());
            qInstallMessageHandler(previousHandler()); // kept for a message already on its way
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages of `category` (for example "com.parlino.app.Paste"), in order.
    QStringList messages(const char* category) const {
        std::lock_guard lock(mutex());
        QStringList result;
        for (const Entry& entry : m_entries)
            if (entry.category == QLatin1String(category))
                result.append(entry.message);
        return result;
    }

    // Every message of every category (Qt's and libraries' own too), in order.
    QStringList allMessages() const {
        std::lock_guard lock(mutex());
        QStringList result;
        for (const Entry& entry : m_entries)
            result.append(entry.message);
        return result;
    }

    // Whether a message of `category` contains `text`.
    bool contains(const char* category, const QString& text) const {
        return !messages(category).filter(text).isEmpty();
    }

    // The messages of `category` with their level, in order: "debug: <text>", "info: <text>",
    // "error: <text>" (a warning) or "fault: <text>" (critical). Standard strings, so that tables
    // of expected lines are plain literals and a failure prints them readably.
    std::vector<std::string> lines(const char* category) const {
        std::lock_guard lock(mutex());
        std::vector<std::string> result;
        for (const Entry& entry : m_entries)
            if (entry.category == QLatin1String(category))
                result.push_back(levelName(entry.type) + entry.message.toStdString());
        return result;
    }

    // Forgets what was recorded so far.
    void clear() {
        std::lock_guard lock(mutex());
        m_entries.clear();
    }

private:
    struct Entry {
        QString category;
        QtMsgType type;
        QString message;
    };

    static std::string levelName(QtMsgType type) {
        switch (type) {
        case QtDebugMsg:
            return "debug: ";
        case QtInfoMsg:
            return "info: ";
        case QtWarningMsg:
            return "error: ";
        case QtCriticalMsg:
        case QtFatalMsg:
            return "fault: ";
        }
        return "unknown: ";
    }

    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static LogCapture*& innermost() {
        static LogCapture* instance = nullptr;
        return instance;
    }
    static QtMessageHandler& previousHandler() {
        static QtMessageHandler instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard lock(mutex());
            const QString category = QString::fromLatin1(context.category ? context.category : "");
            for (LogCapture* capture = innermost(); capture; capture = capture->m_outer)
                capture->m_entries.append({category, type, message});
            previous = previousHandler();
        }
        if (previous)
            previous(type, context, message);
    }

    LogCapture* m_outer = nullptr; // the capture that was innermost when this one started
    QList<Entry> m_entries;
};

} // namespace parlino::testing
