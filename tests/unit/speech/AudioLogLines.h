#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace parlino::testing {

// Collects what is logged in the "Audio" category while it exists (debug lines included), as "info:
// <text>", "error: <text>" (warning level) or "debug: <text>". Other categories go to the previous
// handler. One instance at a time; messages may come from any thread.
class AudioLogLines {
public:
    AudioLogLines() {
        s_instance = this;
        m_previous = qInstallMessageHandler(&AudioLogLines::handle);
        QLoggingCategory::setFilterRules(QStringLiteral("com.parlino.app.Audio.debug=true"));
    }
    ~AudioLogLines() {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_previous);
        s_instance = nullptr;
    }
    AudioLogLines(const AudioLogLines&) = delete;
    AudioLogLines& operator=(const AudioLogLines&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        auto* self = s_instance;
        if (!self)
            return;
        if (!context.category || std::strcmp(context.category, "com.parlino.app.Audio") != 0) {
            if (self->m_previous)
                self->m_previous(type, context, message);
            return;
        }
        const char* level = type == QtInfoMsg      ? "info: "
                            : type == QtWarningMsg ? "error: "
                            : type == QtDebugMsg   ? "debug: "
                                                   : "critical: ";
        std::lock_guard lock(self->m_mutex);
        self->m_lines.push_back(level + message.toStdString());
    }

    static inline AudioLogLines* s_instance = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace parlino::testing
