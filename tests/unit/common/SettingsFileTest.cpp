#include "common/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace {

mode_t permissionsOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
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
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const QString file = home.path() + QStringLiteral("/Parlino/Parlino.conf");
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile existing(file);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("[General]\nhotkeyKeyCode=49\n");
    existing.close();
    ::chmod(QFile::encodeName(file).constData(), 0644);

    auto settings = parlino::settingsfile::open();
    EXPECT_EQ(settings->value(QStringLiteral("hotkeyKeyCode")).toInt(), 49);
    EXPECT_EQ(permissionsOf(file), 0600u);
}

} // namespace
