#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <mutex>

namespace parlino::testing {

// Records the messages logged while it exists, with debug output of Parlino's categories turned
// on, and passes them on to the previous handler. One capture at a time; messages may come from
// any thread.
class LogCapture {
public:
    LogCapture() {
        std::lock_guard lock(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        QLoggingCategory::setFilterRules(QStringLiteral("com.parlino.app.*.debug=true"));
    }
    ~LogCapture() {
        QLoggingCategory::setFilterRules(QString());
        std::lock_guard lock(mutex());
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages of `category` (for example "com.parlino.app.Paste"), in order.
    QStringList messages(const char* category) const {
        std::lock_guard lock(mutex());
        QStringList result;
        for (const auto& [name, message] : m_messages)
            if (name == QLatin1String(category))
                result.append(message);
        return result;
    }

private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static LogCapture*& current() {
        static LogCapture* instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard lock(mutex());
            if (LogCapture* capture = current()) {
                capture->m_messages.append(
                    {QString::fromLatin1(context.category ? context.category : ""), message});
                previous = capture->m_previous;
            }
        }
        if (previous)
            previous(type, context, message);
    }

    QtMessageHandler m_previous = nullptr;
    QList<std::pair<QString, QString>> m_messages;
};

} // namespace parlino::testing
