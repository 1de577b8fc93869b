#include "LoopbackHub.h"
#include "TestModels.h"

#include "speech/models/ModelFileError.h"
#include "speech/models/ModelStore.h"
#include "speech/whispercpp/ParakeetModel.h"
#include "speech/whispercpp/WhisperCppRecognizerLoader.h"
#include "speech/whispercpp/WhisperModelDownloader.h"
#include "support/SpecialFiles.h"
#include "support/WaitFor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>

namespace parlino {
namespace {

using testing::awaitBlocking;
using ::testing::ElementsAre;
using ::testing::Field;
using testing::LoopbackHub;
using Kind = ModelDownloadError::Kind;

const QString kModel = QStringLiteral("parakeet-tdt-v3");
const QString kRepository = QStringLiteral("ggml-org/parakeet-GGUF");
const QString kFile = QStringLiteral("ggml-parakeet-tdt-0.6b-v3-q8_0.bin");
const QByteArray kResolvePath = "/ggml-org/parakeet-GGUF/resolve/main/" + kFile.toUtf8();
const QByteArray kCdnPath = "/cdn/" + kFile.toUtf8();

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t permissionsOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

template <typename T>
Kind downloadErrorKind(QCoro::Task<T>&& task) {
    try {
        awaitBlocking(task);
        ADD_FAILURE() << "the download succeeded";
    } catch (const ModelDownloadError& error) {
        std::cout << "download error: " << error.description().toStdString() << '\n';
        return error.kind();
    }
    return Kind::storage;
}

class ModelStoreTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    LoopbackHub hub;
    const QByteArray model = readAll(testing::tinyParakeetModelPath());
    const QString folder = home.filePath(QStringLiteral("Parlino/Models"));
    const QString partialPath = home.filePath(QStringLiteral("model.part"));

    // A download of the hub's file into partialPath, without the store.
    DownloadRequest directRequest(int idleTimeoutMs) const {
        return {.url = hub.baseUrl().resolved(QUrl(QString::fromUtf8(kResolvePath))),
                .partialPath = partialPath,
                .idleTimeoutMs = idleTimeoutMs};
    }
};

// The hub's address comes from the environment; the downloaded tiny model then loads and runs.
TEST_F(ModelStoreTest, DownloadsVerifiesAndInstallsAModelThatThenRuns) {
    ASSERT_GT(model.size(), 8192);
    hub.addFile(kRepository, kFile, {.content = model, .pauseAfter = 4096});
    qputenv("PARLINO_MODEL_BASE_URL", hub.baseUrl().toString().toUtf8());
    ModelStore store(folder);
    qunsetenv("PARLINO_MODEL_BASE_URL");

    QList<double> progress;
    const QString path = awaitBlocking(store.download(kModel, [&](double fraction) {
        progress.append(fraction);
        hub.resume(); // the rest of the body only once the first part was reported
    }));

    EXPECT_EQ(path, folder + QLatin1Char('/') + kFile);
    EXPECT_EQ(readAll(path), model);
    ASSERT_GE(progress.size(), 2);
    EXPECT_LT(progress.first(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_THAT(hub.requests(), ElementsAre(Field(&LoopbackHub::Request::path, kResolvePath),
                                            Field(&LoopbackHub::Request::path, kCdnPath)));
    EXPECT_TRUE(store.isInstalled(kModel));
    EXPECT_FALSE(store.hasPartialDownload(kModel));
    EXPECT_FALSE(QFile::exists(store.partialPath(kModel)));
    EXPECT_EQ(permissionsOf(folder), 0700u);
    EXPECT_EQ(permissionsOf(path), 0600u);

    const auto loaded = ParakeetModel::load(store.verifiedPath(kModel));
    EXPECT_TRUE(loaded->transcribe(std::vector<float>(16000, 0.1f), {}).startsWith("hello"));

    // A second request finds the model in place and fetches nothing.
    EXPECT_EQ(awaitBlocking(store.download(kModel)), path);
    EXPECT_EQ(hub.requests().size(), 2);
}

TEST_F(ModelStoreTest, ResumesAnInterruptedDownloadWithARangeRequest) {
    hub.addFile(kRepository, kFile, {.content = model, .interruptAfter = 6000});
    ModelStore store(folder, hub.baseUrl());

    EXPECT_EQ(downloadErrorKind(store.download(kModel)), Kind::network);
    EXPECT_FALSE(store.isInstalled(kModel));
    EXPECT_TRUE(store.hasPartialDownload(kModel));
    EXPECT_EQ(readAll(store.partialPath(kModel)), model.left(6000));
    EXPECT_EQ(permissionsOf(store.partialPath(kModel)), 0600u);

    const QString path = awaitBlocking(store.download(kModel));
    EXPECT_EQ(readAll(path), model);
    // (Qt may itself resend the interrupted request once; the count of requests varies.)
    EXPECT_EQ(hub.requests().last().path, kCdnPath);
    EXPECT_EQ(hub.requests().last().range, QByteArray("bytes=6000-"));
    EXPECT_NO_THROW(store.verifiedPath(kModel));
}

// A server that never answers (here: a loopback port nobody listens on) is said to be
// unreachable, with the file and the folder to place it in by hand; nothing is left behind.
TEST_F(ModelStoreTest, AServerThatCannotBeReachedIsNamedWithWhereToPlaceTheFileByHand) {
    QTcpServer closedPort;
    ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost));
    const quint16 port = closedPort.serverPort();
    closedPort.close();
    ModelStore store(folder, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    try {
        awaitBlocking(store.download(kModel));
        FAIL() << "the download succeeded";
    } catch (const ModelDownloadError& error) {
        EXPECT_EQ(error.kind(), Kind::unreachable);
        EXPECT_EQ(error.description(),
                  QStringLiteral("The model server 127.0.0.1 could not be reached. Check the "
                                 "network connection and try again, or place %1 in %2 yourself.")
                      .arg(kFile, folder));
    }
    EXPECT_FALSE(store.isInstalled(kModel));
    EXPECT_FALSE(store.hasPartialDownload(kModel));
}

TEST_F(ModelStoreTest, ACancelledDownloadKeepsWhatItFetched) {
    hub.addFile(kRepository, kFile, {.content = model, .pauseAfter = 4096});
    ModelStore store(folder, hub.baseUrl());
    CancellationSource cancel;
    const auto cancelOnData = [&](double fraction) {
        if (fraction > 0)
            cancel.cancel();
    };
    EXPECT_EQ(downloadErrorKind(store.download(kModel, cancelOnData, cancel.token())),
              Kind::cancelled);
    hub.resume();
    EXPECT_FALSE(store.isInstalled(kModel));
    // What arrived before the abort took effect: a prefix of the file.
    const QByteArray part = readAll(store.partialPath(kModel));
    EXPECT_FALSE(part.isEmpty());
    EXPECT_TRUE(model.startsWith(part));
}

// Qt reports its idle time-out as a cancelled operation; it must not read as the user's cancel.
TEST_F(ModelStoreTest, ADownloadWhoseDataStopsFlowingStalls) {
    hub.addFile(kRepository, kFile, {.content = model, .pauseAfter = 4096});
    EXPECT_EQ(downloadErrorKind(downloadVerified(directRequest(200), {})), Kind::stalled);
    EXPECT_EQ(readAll(partialPath), model.left(4096));
}

// A partial file verified just before an interruption is complete: the server answers the
// range past its end with 416, and the file is installed without fetching it again.
TEST_F(ModelStoreTest, InstallsACompletePartialFileWithoutFetchingIt) {
    hub.addFile(kRepository, kFile, {.content = model});
    ModelStore store(folder, hub.baseUrl());
    QDir().mkpath(folder);
    QFile part(store.partialPath(kModel));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write(model);
    part.close();

    EXPECT_EQ(readAll(awaitBlocking(store.download(kModel))), model);
    EXPECT_EQ(hub.requests().last().range, "bytes=" + QByteArray::number(model.size()) + '-');
}

struct BadDownload {
    const char* name;
    LoopbackHub::File file;
    Kind kind;
};

void PrintTo(const BadDownload& download, std::ostream* out) {
    *out << download.name;
}

const QByteArray kOtherSha256 =
    '"' + QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex() + '"';

class ModelStoreRefuses : public ModelStoreTest,
                          public ::testing::WithParamInterface<BadDownload> {};

TEST_P(ModelStoreRefuses, LeavingNoFileBehind) {
    LoopbackHub::File file = GetParam().file;
    file.content = model;
    if (GetParam().kind != Kind::notFound)
        hub.addFile(kRepository, kFile, file);
    ModelStore store(folder, hub.baseUrl());

    EXPECT_EQ(downloadErrorKind(store.download(kModel)), GetParam().kind);
    EXPECT_FALSE(QFile::exists(store.filePath(kModel)));
    EXPECT_FALSE(QFile::exists(store.partialPath(kModel)));
    EXPECT_FALSE(store.isInstalled(kModel));
    EXPECT_THROW(store.verifiedPath(kModel), ModelFileError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelStoreRefuses,
    ::testing::Values(BadDownload{"NotOnTheServer", {}, Kind::notFound},
                      BadDownload{"LargerThanTheHubSays", {.linkedSize = "100"}, Kind::mismatch},
                      BadDownload{"SmallerThanTheHubSays", {.linkedSize = "99999"}, Kind::mismatch},
                      BadDownload{"OtherChecksum", {.linkedEtag = kOtherSha256}, Kind::mismatch},
                      BadDownload{"NoChecksum", {.linkedEtag = ""}, Kind::unverifiable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelStoreTest, RefusesAnInstalledFileThatChangedSinceItsDownload) {
    hub.addFile(kRepository, kFile, {.content = model});
    ModelStore store(folder, hub.baseUrl());
    const QString path = awaitBlocking(store.download(kModel));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(model.size() - 1);
    file.write("\x7f");
    file.close();

    try {
        store.verifiedPath(kModel);
        FAIL() << "accepted";
    } catch (const ModelFileError& error) {
        EXPECT_EQ(error.kind(), ModelFileError::Kind::verificationFailed);
    }
}

// A body is written only when the file's size and checksum are known before it arrives: a server
// that does not say them (here: one that then pauses, as an endless body would go on) gets no
// byte written, and the refusal comes at once rather than when the body ends.
class ModelDownloadRefusesBeforeTheBody : public ModelStoreTest,
                                          public ::testing::WithParamInterface<BadDownload> {};

TEST_P(ModelDownloadRefusesBeforeTheBody, WritingNothing) {
    LoopbackHub::File file = GetParam().file;
    file.content = model;
    file.pauseAfter = 4096;
    hub.addFile(kRepository, kFile, file);
    EXPECT_EQ(downloadErrorKind(downloadVerified(directRequest(5000), {})), GetParam().kind);
    EXPECT_FALSE(QFile::exists(partialPath));
    hub.resume();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelDownloadRefusesBeforeTheBody,
    ::testing::Values(BadDownload{"NoSizeAndNoChecksum",
                                  {.linkedSize = "", .linkedEtag = "", .omitLength = true},
                                  Kind::unverifiable},
                      BadDownload{
                          "NoSize", {.linkedSize = "", .omitLength = true}, Kind::unverifiable},
                      BadDownload{"NoChecksum", {.linkedEtag = ""}, Kind::unverifiable}),
    [](const auto& info) { return std::string(info.param.name); });

// What can be wrong with the files in the store before a download is asked for.
enum class Damage {
    truncatedByHand,       // a file placed by hand, cut short
    alteredAfterDownload,  // a verified download, one byte changed since
    partialOfAnotherFile,  // a partial download that is not the start of the file
    partialLongerThanFile, // a partial download longer than the file
};

class ModelStoreRepairs : public ModelStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(ModelStoreRepairs, ByDownloadingTheFileAgain) {
    hub.addFile(kRepository, kFile, {.content = model});
    ModelStore store(folder, hub.baseUrl());
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    switch (GetParam()) {
    case Damage::truncatedByHand:
        writeFile(store.filePath(kModel), model.left(model.size() / 2));
        EXPECT_THROW(store.verifiedPath(kModel), ModelFileError);
        break;
    case Damage::alteredAfterDownload: {
        awaitBlocking(store.download(kModel));
        QByteArray altered = model;
        altered[altered.size() - 1] = char(altered.back() ^ 0x5a);
        writeFile(store.filePath(kModel), altered);
        EXPECT_THROW(store.verifiedPath(kModel), ModelFileError);
        break;
    }
    case Damage::partialOfAnotherFile:
        writeFile(store.partialPath(kModel), QByteArray(5000, 'x'));
        break;
    case Damage::partialLongerThanFile:
        writeFile(store.partialPath(kModel), model + "trailing");
        break;
    }

    const QString path = awaitBlocking(store.download(kModel));

    EXPECT_EQ(readAll(path), model);
    EXPECT_NO_THROW(store.verifiedPath(kModel));
    EXPECT_TRUE(store.isInstalled(kModel));
    EXPECT_FALSE(QFile::exists(store.partialPath(kModel)));
}

std::string damageName(const ::testing::TestParamInfo<Damage>& info) {
    static const char* const names[] = {"TruncatedByHand", "AlteredAfterDownload",
                                        "PartialOfAnotherFile", "PartialLongerThanFile"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelStoreRepairs,
                         ::testing::Values(Damage::truncatedByHand, Damage::alteredAfterDownload,
                                           Damage::partialOfAnotherFile,
                                           Damage::partialLongerThanFile),
                         damageName);

// A file whose content is unchanged keeps passing after its time changed (a backup tool touched
// it): the checksum is computed again once, and the file stays installed.
TEST_F(ModelStoreTest, AModelWhoseTimeChangedButNotItsContentStillPasses) {
    hub.addFile(kRepository, kFile, {.content = model});
    ModelStore store(folder, hub.baseUrl());
    const QString path = awaitBlocking(store.download(kModel));
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0), 0);

    EXPECT_NO_THROW(store.verifiedPath(kModel));
    EXPECT_EQ(awaitBlocking(store.download(kModel)), path);
    EXPECT_EQ(hub.requests().size(), 2); // the first download's two, nothing since
}

// A FIFO in the place of any of the store's files blocks none of its checks or downloads.
TEST_F(ModelStoreTest, AFifoInThePlaceOfAFileBlocksNoCheckAndNoDownload) {
    hub.addFile(kRepository, kFile, {.content = model});
    ModelStore store(folder, hub.baseUrl());
    const QString path = awaitBlocking(store.download(kModel));
    const QString record = path + QStringLiteral(".verified");
    const QByteArray recordContent = readAll(record);
    ASSERT_FALSE(recordContent.isEmpty());
    const QString part = store.partialPath(kModel);
    const QString moved = home.filePath(QStringLiteral("moved.bin"));

    testing::FifoWatchdog watchdog({record, path, part});
    // The record: the model counts as placed by hand.
    ASSERT_TRUE(QFile::remove(record));
    testing::makeFifo(record);
    EXPECT_TRUE(store.isInstalled(kModel));
    EXPECT_NO_THROW(store.verifiedPath(kModel));

    // The model file, beside its record.
    ASSERT_TRUE(QFile::remove(record));
    QFile recordFile(record);
    ASSERT_TRUE(recordFile.open(QIODevice::WriteOnly));
    recordFile.write(recordContent);
    recordFile.close();
    ASSERT_TRUE(QFile::rename(path, moved));
    testing::makeFifo(path);
    EXPECT_FALSE(store.isInstalled(kModel));
    EXPECT_THROW(store.verifiedPath(kModel), ModelFileError);

    // The partial download.
    testing::makeFifo(part);
    EXPECT_EQ(downloadErrorKind(store.download(kModel)), Kind::storage);
    EXPECT_FALSE(watchdog.fired()) << "a check or the download blocked on a FIFO";
}

// A Whisper model placed by hand under its own name has no download record: it is found where
// the store keeps it and passes the loader's structure check; a damaged one is found and refused.
TEST_F(ModelStoreTest, AWhisperModelPlacedByHandIsFoundAndLoaded) {
    const QString repository = QStringLiteral("ggerganov/whisper.cpp");
    const QString turbo = QStringLiteral("openai_whisper-large-v3_turbo");
    ModelStore store(folder, hub.baseUrl());
    const auto find = makeInstalledWhisperModelFinder(store);
    EXPECT_EQ(find(turbo, repository), std::nullopt);

    const QString path = store.filePath(QStringLiteral("whisper-large-v3-turbo"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(testing::tinyWhisperModelPath(), path));
    EXPECT_EQ(find(turbo, repository), path);
    EXPECT_EQ(find(QStringLiteral("openai_whisper-large-v3"), repository), std::nullopt);
    EXPECT_EQ(find(turbo, QStringLiteral("someone/else")), std::nullopt);
    const auto load = makeWhisperRecognizerLoader(
        store, [] { return nullptr; }, 1);
    EXPECT_TRUE(load(path)->hasTokenizer());

    ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2));
    EXPECT_EQ(find(turbo, repository), path);
    EXPECT_THROW(load(path), ModelFileError);
    EXPECT_TRUE(hub.requests().isEmpty());
}

} // namespace
} // namespace parlino
