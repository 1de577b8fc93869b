#include "common/SettingsFile.h"

#include "support/LogCapture.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <functional>

#include <sys/stat.h>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

mode_t permissionsOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

// Makes `home` the $XDG_CONFIG_HOME and creates the settings folder in it; returns the settings
// file's path.
QString settingsFileIn(const QTemporaryDir& home) {
    EXPECT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const QString file = home.path() + QStringLiteral("/Parlino/Parlino.conf");
    EXPECT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    return file;
}

void writeFile(const QString& file, const QByteArray& bytes) {
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(bytes);
}

TEST(SettingsFile, IsCreatedPrivateInAPrivateFolderAndStaysPrivateAfterWrites) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    ::umask(022);

    {
        auto settings = parlino::settingsfile::open();
        settings->setValue(QStringLiteral("transcriptionHistory"),
                           QStringList{QStringLiteral("private words")});
        settings->sync();
        EXPECT_EQ(settings->status(), QSettings::NoError);
    }
    const QString file = home.path() + QStringLiteral("/Parlino/Parlino.conf");
    EXPECT_EQ(parlino::settingsfile::path(), file);
    EXPECT_EQ(permissionsOf(QFileInfo(file).absolutePath()), 0700u);
    EXPECT_EQ(permissionsOf(file), 0600u);
}

TEST(SettingsFile, NarrowsAnExistingReadableFile) {
    QTemporaryDir home;
    const QString file = settingsFileIn(home);
    writeFile(file, "[General]\nhotkeyKeyCode=49\n");
    ::chmod(QFile::encodeName(file).constData(), 0644);

    auto settings = parlino::settingsfile::open();
    EXPECT_EQ(settings->value(QStringLiteral("hotkeyKeyCode")).toInt(), 49);
    EXPECT_EQ(permissionsOf(file), 0600u);
}

// The file's folder, the names beside Parlino.conf.
QStringList namesBeside(const QString& file) {
    return QDir(QFileInfo(file).absolutePath())
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A settings file that is not a regular file, or that the INI reader cannot parse, is moved aside
// under a name that says when, and Parlino starts from an empty file whose saves succeed. A FIFO
// must neither block the start (nothing ever writes to it) nor be read.
TEST(SettingsFile, ADamagedFileIsMovedAsideAndSavesWorkAgain) {
    struct Case {
        const char* name;
        std::function<void(const QString& file)> damage;
    };
    const auto writeBytes = [](const QByteArray& bytes) {
        return [bytes](const QString& file) { writeFile(file, bytes); };
    };
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) % 256));
    const Case cases[] = {
        {"a FIFO", [](const QString& file) { parlino::testing::makeFifo(file); }},
        {"a folder", [](const QString& file) { ASSERT_TRUE(QDir().mkpath(file)); }},
        {"binary garbage", writeBytes(garbage)},
        {"a section that never closes", writeBytes("[General\nskipSilence=false\n")},
        {"a line that is no entry", writeBytes("[General]\nskipSilence=false\nhello\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString file = settingsFileIn(home);
        c.damage(file);

        parlino::testing::LogCapture log;
        {
            parlino::testing::FifoWatchdog watchdog({file});
            auto settings = parlino::settingsfile::open();
            EXPECT_FALSE(watchdog.fired()) << "opening the settings file blocked";
            EXPECT_EQ(settings->status(), QSettings::NoError);
            EXPECT_THAT(settings->allKeys(), IsEmpty());
            settings->setValue(QStringLiteral("skipSilence"), true);
            settings->sync();
            EXPECT_EQ(settings->status(), QSettings::NoError);
        }
        EXPECT_TRUE(QFileInfo(file).isFile());
        EXPECT_EQ(permissionsOf(file), 0600u);
        EXPECT_EQ(
            QSettings(file, QSettings::IniFormat).value(QStringLiteral("skipSilence")).toString(),
            QStringLiteral("true"));

        const QStringList beside = namesBeside(file);
        const QStringList aside = beside.filter(
            QRegularExpression(QStringLiteral("^Parlino\\.conf\\.damaged-\\d{8}T\\d{6}Z$")));
        ASSERT_EQ(aside.size(), 1) << beside.join(QLatin1Char(' ')).toStdString();
        EXPECT_THAT(log.messages("com.parlino.app.Settings").join('\n').toStdString(),
                    HasSubstr(aside.front().toStdString()));
    }
}

TEST(SettingsFile, AReadableFileWithCommentsAndSectionsStaysInPlace) {
    QTemporaryDir home;
    const QString file = settingsFileIn(home);
    writeFile(file, "; kept by hand\n[General]\nskipSilence=false\n\n[other]\nkey=value\n");
    auto settings = parlino::settingsfile::open();
    EXPECT_EQ(settings->value(QStringLiteral("skipSilence")).toString(), QStringLiteral("false"));
    EXPECT_EQ(settings->value(QStringLiteral("other/key")).toString(), QStringLiteral("value"));
    EXPECT_EQ(settings->status(), QSettings::NoError);
    EXPECT_EQ(namesBeside(file), QStringList{QStringLiteral("Parlino.conf")});
}

} // namespace
