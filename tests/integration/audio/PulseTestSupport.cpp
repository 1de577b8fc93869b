/*
 * Helpers for integration tests against a sound server. runTool runs a command-line tool to its
 * end, and LoadedModule and recordStreamsOfThisProcess use it to drive and query the server
 * through pactl. processEventsUntil polls a condition while keeping Qt's event loop turning, and
 * readMonoWav turns a 16-bit WAV file into float samples. Problems are reported as non-fatal gtest
 * failures, so the calling test goes on with an empty or partial result.
 */
#include "PulseTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace parlino::testing {

QString runTool(const QString& program, const QStringList& arguments,
                std::chrono::milliseconds timeoutMs) {
    QProcess process;
    process.start(program, arguments);
    // The same limit applies separately to the start and to the run, so a hung tool can take up to
    // twice timeoutMs. It is then killed and reaped before the QProcess goes out of scope.
    if (!process.waitForStarted(int(timeoutMs.count())) ||
        !process.waitForFinished(int(timeoutMs.count()))) {
        ADD_FAILURE() << qPrintable(program)
                      << " did not run: " << qPrintable(process.errorString());
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash or a non-zero exit fails the test, but whatever the tool printed is still returned.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << qPrintable(program) << ' ' << qPrintable(arguments.join(' '))
                      << " failed: " << process.readAllStandardError().toStdString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

void requireSoundServer() {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        << "the test services are not running (scripts/test-services.sh start DIR; source DIR/env)";
}

LoadedModule::LoadedModule(const QString& name, const QStringList& arguments)
    : m_id(runTool("pactl", QStringList{"load-module", name} + arguments).trimmed()) {
    EXPECT_FALSE(m_id.isEmpty()) << "could not load " << qPrintable(name);
}

LoadedModule::~LoadedModule() {
    unload();
}

void LoadedModule::unload() {
    if (m_id.isEmpty())
        return;
    runTool("pactl", {"unload-module", m_id});
    // Cleared so that the destructor does not unload a module a second time after an explicit
    // unload().
    m_id.clear();
}

int recordStreamsOfThisProcess() {
    const auto json = runTool("pactl", {"-f", "json", "list", "source-outputs"});
    const QString pid = QString::number(::getpid());
    int count = 0;
    // Text that is not a JSON array gives an empty array, so the count is 0. Entries lacking the
    // property never count.
    for (const auto& entry : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const auto properties = entry.toObject().value("properties").toObject();
        if (properties.value("application.process.id").toString() == pid)
            ++count;
    }
    return count;
}

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + timeoutMs;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Each round waits up to 5 ms for events and then sleeps 2 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

WavAudio readMonoWav(const QString& path) {
    QFile file(path);
    WavAudio audio;
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << qPrintable(path);
        return audio;
    }
    const QByteArray bytes = file.readAll();
    auto u32 = [&](qsizetype at) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.constData() + at, 4);
        return value;
    };
    auto u16 = [&](qsizetype at) {
        std::uint16_t value = 0;
        std::memcpy(&value, bytes.constData() + at, 2);
        return value;
    };
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        ADD_FAILURE() << qPrintable(path) << " is not a WAV file";
        return audio;
    }
    // Chunks follow the 12-byte header. Each has a 4-byte id and a 4-byte size before its body,
    // and the walk stops when fewer than 8 bytes remain.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = u32(at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            // Offsets in the fmt body: format tag at 0, channel count at 2, sample rate at 4, bits
            // per sample at 14. A file without a fmt chunk keeps sampleRate at 0.
            EXPECT_EQ(u16(body), 1) << "PCM expected";
            EXPECT_EQ(u16(body + 2), 1) << "mono expected";
            EXPECT_EQ(u16(body + 14), 16) << "16-bit samples expected";
            audio.sampleRate = int(u32(body + 4));
        } else if (id == "data") {
            const qsizetype end = std::min(bytes.size(), body + size);
            for (qsizetype i = body; i + 2 <= end; i += 2)
                audio.samples.push_back(float(std::int16_t(u16(i))) / 32768.0f);
            break;
        }
        // Odd-sized chunks carry a pad byte: a 7-byte body puts the next chunk at body + 8.
        at = body + size + (size & 1);
    }
    return audio;
}

} // namespace parlino::testing
