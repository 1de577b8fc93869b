/*
 * Checks how settingsfile::open places and guards the settings file under $XDG_CONFIG_HOME, each
 * test pointing that variable at its own temporary folder first. The file and its folder must end
 * up owner-only whatever the umask, and a readable existing file is narrowed but kept. Anything
 * that is not a plain, parsable INI file within maxFileBytes is renamed to a timestamped .damaged-
 * name and replaced by an empty file that saves. The helpers build each kind of damage: exact-size
 * INI, sparse files, links and plain writes.
 */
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

// Returns only the permission bits, following links; it uses EXPECT because gtest's ASSERT macros
// work only in functions returning void.
mode_t permissionsOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

// Makes `home` the $XDG_CONFIG_HOME and creates the settings folder in it; returns the settings
// file's path.
QString settingsFileIn(const QTemporaryDir& home) {
    EXPECT_TRUE(home.isValid());
    // Set before open() so the settings path resolves inside the temporary folder rather than the
    // real config home.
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
        // With umask 022 a plain create would give 0644 and 0755, so the 0600 and 0700 checked
        // below can only come from open() itself.
        auto settings = parlino::settingsfile::open();
        settings->setValue(QStringLiteral("transcriptionHistory"),
                           QStringList{QStringLiteral("private words")});
        // sync() writes the file now; the enclosing block then releases the handle before the path
        // and modes are checked.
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
    // The 0644 set next is what open() must narrow to 0600 while still reading the stored value.
    writeFile(file, "[General]\nhotkeyKeyCode=49\n");
    ::chmod(QFile::encodeName(file).constData(), 0644);

    auto settings = parlino::settingsfile::open();
    EXPECT_EQ(settings->value(QStringLiteral("hotkeyKeyCode")).toInt(), 49);
    EXPECT_EQ(permissionsOf(file), 0600u);
}

// The file's folder, the names beside Parlino.conf.
QStringList namesBeside(const QString& file) {
    // QDir::System is needed so FIFOs and dangling links left beside the file are listed too.
    return QDir(QFileInfo(file).absolutePath())
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Valid INI of exactly `bytes` bytes: one entry whose value fills the rest.
QByteArray iniOfSize(qint64 bytes) {
    QByteArray ini("[General]\nfiller=");
    // The header takes 17 bytes and the final newline one, so for bytes = 100 the filler is 82
    // 'a's and the total is exactly 100.
    ini.append(QByteArray(bytes - ini.size() - 1, 'a'));
    ini.append('\n');
    return ini;
}

// Makes `file` a sparse file of `bytes` bytes: no disk space, no time.
void makeSparseFile(const QString& file, qint64 bytes) {
    QFile sparse(file);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // Growing an empty file by resize writes no data, so on file systems with holes the 512 MB
    // case costs no disk space.
    ASSERT_TRUE(sparse.resize(bytes));
}

void makeLink(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
}

// A settings file that is not a regular file, one too large to be settings, or one that the INI
// reader cannot parse, is moved aside under a name that says when, and Parlino starts from an
// empty regular file whose saves succeed. A FIFO must neither block the start (nothing ever
// writes to it) nor be read; a link is moved itself, its target left as it was.
TEST(SettingsFile, ADamagedFileIsMovedAsideAndSavesWorkAgain) {
    struct Case {
        const char* name;
        std::function<void(const QString& file)> damage;
        // What must hold afterwards beyond the checks every case makes; may be empty.
        std::function<void(const QString& file)> alsoAfterwards;
    };
    const auto writeBytes = [](const QByteArray& bytes) {
        return [bytes](const QString& file) { writeFile(file, bytes); };
    };
    QByteArray garbage;
    // A fixed formula, so every run writes the same 4096 bytes.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) % 256));
    const auto linkTo = [](const QString& name, const QByteArray& bytes) {
        return [name, bytes](const QString& file) {
            // The target lies in the config home itself, one folder above the settings folder, so
            // moving the link aside cannot carry it along.
            const QString target = QFileInfo(file).absolutePath() + QStringLiteral("/../") + name;
            // A null byte array, as the dangling case passes, writes no target, so the link points
            // at nothing.
            if (!bytes.isNull())
                writeFile(target, bytes);
            makeLink(target, file);
        };
    };
    const Case cases[] = {
        {"a FIFO", [](const QString& file) { parlino::testing::makeFifo(file); }},
        {"a folder", [](const QString& file) { ASSERT_TRUE(QDir().mkpath(file)); }},
        {"a dangling link", linkTo(QStringLiteral("nonexistent/Parlino.conf"), QByteArray())},
        {"a link to a settings file elsewhere",
         linkTo(QStringLiteral("elsewhere.conf"), "[General]\nskipSilence=false\n"),
         [](const QString& file) {
             // Neither written through the link nor narrowed.
             const QString target = QFileInfo(file).absolutePath() + "/../elsewhere.conf";
             QFile elsewhere(target);
             ASSERT_TRUE(elsewhere.open(QIODevice::ReadOnly));
             EXPECT_EQ(elsewhere.readAll(), "[General]\nskipSilence=false\n");
             // Still 0644 from the umask: open() did not narrow the link's target.
             EXPECT_EQ(permissionsOf(target), 0644u);
         }},
        {"valid INI one byte over the limit",
         writeBytes(iniOfSize(parlino::settingsfile::maxFileBytes + 1))},
        {"a 512 MB file",
         [](const QString& file) { makeSparseFile(file, qint64(512) * 1024 * 1024); }},
        {"binary garbage", writeBytes(garbage)},
        {"a section that never closes", writeBytes("[General\nskipSilence=false\n")},
        {"a line that is no entry", writeBytes("[General]\nskipSilence=false\nhello\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home per case, so exactly one moved-aside name can appear beside the file.
        QTemporaryDir home;
        const QString file = settingsFileIn(home);
        ::umask(022);
        c.damage(file);
        struct stat damaged {};
        // lstat records the damaged entry itself, a link rather than its target, so its kind and
        // size can be compared with what is moved aside.
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &damaged), 0);

        parlino::testing::LogCapture log;
        {
            // The watchdog is given the settings path; fired() is read right after open() as the
            // sign that opening blocked, as reading a FIFO with no writer would.
            parlino::testing::FifoWatchdog watchdog({file});
            auto settings = parlino::settingsfile::open();
            EXPECT_FALSE(watchdog.fired()) << "opening the settings file blocked";
            EXPECT_EQ(settings->status(), QSettings::NoError);
            // No key from the damaged content survives into the new file.
            EXPECT_THAT(settings->allKeys(), IsEmpty());
            // Saving must succeed into a new regular file even where the old entry was a folder,
            // FIFO or link.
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
        // The name is Parlino.conf.damaged- followed by eight digits, a T, six digits and a Z.
        const QStringList aside = beside.filter(
            QRegularExpression(QStringLiteral("^Parlino\\.conf\\.damaged-\\d{8}T\\d{6}Z$")));
        ASSERT_EQ(aside.size(), 1) << beside.join(QLatin1Char(' ')).toStdString();
        // The log line must name the moved-aside file.
        EXPECT_THAT(log.messages("com.parlino.app.Settings").join('\n').toStdString(),
                    HasSubstr(aside.front().toStdString()));
        // What was moved aside is what was there, kind and size.
        struct stat movedAside {};
        ASSERT_EQ(
            ::lstat(
                QFile::encodeName(QFileInfo(file).absolutePath() + '/' + aside.front()).constData(),
                &movedAside),
            0);
        // S_IFMT keeps only the file type, so a FIFO must stay a FIFO and a link a link after the
        // move.
        EXPECT_EQ(movedAside.st_mode & S_IFMT, damaged.st_mode & S_IFMT);
        EXPECT_EQ(movedAside.st_size, damaged.st_size);
        // Only the link-to-elsewhere case has extra checks.
        if (c.alsoAfterwards)
            c.alsoAfterwards(file);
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
    // No .damaged- name appears: a valid file with comments and several sections is left where it
    // is.
    EXPECT_EQ(namesBeside(file), QStringList{QStringLiteral("Parlino.conf")});
}

TEST(SettingsFile, AFileOfTheLargestSizeAllowedIsRead) {
    QTemporaryDir home;
    const QString file = settingsFileIn(home);
    writeFile(file, iniOfSize(parlino::settingsfile::maxFileBytes));
    auto settings = parlino::settingsfile::open();
    // The header with its final newline is 18 bytes, so the value read back is maxFileBytes - 18
    // characters long, the whole filler.
    EXPECT_EQ(settings->value(QStringLiteral("filler")).toString().size(),
              parlino::settingsfile::maxFileBytes - QByteArray("[General]\nfiller=\n").size());
    EXPECT_EQ(namesBeside(file), QStringList{QStringLiteral("Parlino.conf")});
}

} // namespace
