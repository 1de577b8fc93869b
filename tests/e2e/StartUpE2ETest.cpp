// What the status line says when something the dictation needs is missing at a start, and how it
// returns to ready once the missing piece is there: the microphone, the shortcut, the model.
#include "e2e/ParlinoE2ETest.h"

#include "LoopbackHub.h"
#include "fixtures/TestModels.h"
#include "support/SpecialFiles.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace parlino::testing {
namespace {

const QString noMicrophoneLine = QStringLiteral("No microphone found");
const QString keyboardAccessLine = QStringLiteral("Keyboard access is required");
const QString parakeetV3Name = QStringLiteral("Parakeet v3 - Multilingual");

// The percentages of the download lines among `lines`, in order.
QList<int> downloadPercents(const QStringList& lines) {
    static const QRegularExpression percent(QStringLiteral("^Downloading .*\\.\\.\\. (\\d+)%$"));
    QList<int> percents;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = percent.match(line);
        if (match.hasMatch())
            percents.append(match.captured(1).toInt());
    }
    return percents;
}

class StartUp : public ParlinoE2ETest {};

TEST_F(StartUp, WithoutAMicrophoneTheStartSaysSoAndItsReturnMakesParlinoReadyAtOnce) {
    ASSERT_NO_FATAL_FAILURE(useTinyParakeet());
    ASSERT_NO_FATAL_FAILURE(launchUntil(readyLine));

    RemovedMicrophone microphone;
    ASSERT_TRUE(microphone.isRemoved());
    pressShortcut();
    ASSERT_TRUE(parlino->waitForStatus(noMicrophoneLine)) << parlino->currentStatus().toStdString();

    ASSERT_TRUE(microphone.restore());
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();
    EXPECT_THAT(home.history(), ::testing::IsEmpty());
    EXPECT_EQ(target.text(), QString());
}

TEST_F(StartUp, AShortcutHeldByAnotherApplicationIsRegisteredOnceItIsFree) {
    ASSERT_NO_FATAL_FAILURE(useTinyParakeet());
    ForeignKeyGrab other(XK_space, Mod1Mask);
    ASSERT_TRUE(other.isHeld());
    ASSERT_NO_FATAL_FAILURE(launchUntil(keyboardAccessLine));
    // The model loads meanwhile, and then the status says again what is missing.
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Status line: Finalizing ")));
    ASSERT_TRUE(parlino->waitForStatus(keyboardAccessLine))
        << parlino->currentStatus().toStdString();
    EXPECT_FALSE(parlino->statusLines().contains(readyLine));

    other.release();
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();
}

TEST_F(StartUp, AMissingModelIsOfferedForDownload) {
    home.setSetting(QStringLiteral("selectedModel"), QStringLiteral("parakeet-tdt-v3"));
    ASSERT_NO_FATAL_FAILURE(launchUntil(QStringLiteral("Ready to download ") + parakeetV3Name));
}

// As the README tells users without network access: the file under its own name, nothing else.
TEST_F(StartUp, AWhisperModelPlacedByHandIsLoaded) {
    home.setSetting(QStringLiteral("selectedModel"), QStringLiteral("whisper-large-v3-turbo"));
    ASSERT_TRUE(home.placeModel(tinyWhisperModelPath(), whisperTurboFile));
    ASSERT_NO_FATAL_FAILURE(launchUntil(readyLine));
    EXPECT_FALSE(parlino->statusLines().join('\n').contains(QStringLiteral("Ready to download")));
}

// A FIFO where the settings file belongs once hung the start for ever, after the D-Bus name was
// taken, so that every later launch ended too.
TEST_F(StartUp, ASettingsFileThatIsAFifoIsMovedAsideAndTheStartGoesOn) {
    ASSERT_TRUE(QFile::remove(home.settingsPath()));
    ASSERT_NO_FATAL_FAILURE(makeFifo(home.settingsPath()));
    ASSERT_NO_FATAL_FAILURE(launchUntil(QStringLiteral("Ready to download ") + parakeetV3Name));
    // A new settings file is written on a later turn of Parlino's loop.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(home.settingsPath()).isFile(); }));
    const QDir folder = QFileInfo(home.settingsPath()).dir();
    const QStringList aside =
        folder.entryList({QStringLiteral("Parlino.conf.damaged-*")}, QDir::System | QDir::Files);
    ASSERT_EQ(aside.size(), 1)
        << folder.entryList(QDir::AllEntries | QDir::System).join(' ').toStdString();
    struct stat moved {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.filePath(aside.front())).constData(), &moved), 0);
    EXPECT_TRUE(S_ISFIFO(moved.st_mode));
}

class ModelDownload : public ParlinoE2ETest {
protected:
    // Selects the transducer model as downloaded earlier, with its file gone: the start fetches it
    // again from the hub.
    void launchWithModelToFetch() {
        home.setSetting(QStringLiteral("selectedModel"), QStringLiteral("parakeet-tdt-v3"));
        home.setSetting(QStringLiteral("downloadedModelIds"),
                        QStringList{QStringLiteral("parakeet-tdt-v3")});
        parlino = std::make_unique<ParlinoProcess>(home);
        parlino->restrictToCpus(1);
        parlino->setEnvironmentVariable(QStringLiteral("PARLINO_MODEL_BASE_URL"),
                                        hub.baseUrl().toString());
        ASSERT_TRUE(parlino->start());
    }

    static QByteArray tinyModel() {
        QFile file(tinyParakeetModelPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    LoopbackHub hub;
};

TEST_F(ModelDownload, ShowsRisingPercentagesAndThenReady) {
    const QByteArray content = tinyModel();
    ASSERT_FALSE(content.isEmpty());
    hub.addFile(QStringLiteral("ggml-org/parakeet-GGUF"), parakeetV3File,
                {.content = content, .pauseAfter = content.size() / 2});
    ASSERT_NO_FATAL_FAILURE(launchWithModelToFetch());

    // Half the file has arrived and the rest waits: the status line keeps counting up.
    ASSERT_TRUE(waitUntil([&] {
        return downloadPercents(parlino->statusLines()).size() >= 3 || !parlino->isRunning();
    })) << "status: "
        << parlino->currentStatus().toStdString();
    const QList<int> whileFetching = downloadPercents(parlino->statusLines());
    hub.resume();
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();

    EXPECT_THAT(whileFetching,
                ::testing::Each(::testing::AllOf(::testing::Gt(0), ::testing::Lt(70))));
    EXPECT_TRUE(std::is_sorted(whileFetching.begin(), whileFetching.end()));
    EXPECT_LT(whileFetching.front(), whileFetching.back());
    const QList<int> percents = downloadPercents(parlino->statusLines());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()))
        << parlino->statusLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFile::exists(home.modelsDir() + QLatin1Char('/') + parakeetV3File));
}

TEST_F(ModelDownload, AFailedDownloadEndsInTheErrorStatusNeverReady) {
    const QByteArray content = tinyModel();
    ASSERT_FALSE(content.isEmpty());
    // The hub announces another file's checksum: what arrives does not match it.
    hub.addFile(QStringLiteral("ggml-org/parakeet-GGUF"), parakeetV3File,
                {.content = content, .linkedEtag = QByteArray('"' + QByteArray(64, 'a') + '"')});
    ASSERT_NO_FATAL_FAILURE(launchWithModelToFetch());

    ASSERT_TRUE(waitUntil([&] {
        return parlino->currentStatus().startsWith(QLatin1String("Error: ")) ||
               !parlino->isRunning();
    })) << "status: "
        << parlino->currentStatus().toStdString();
    EXPECT_FALSE(parlino->statusLines().contains(readyLine));
    EXPECT_FALSE(QFile::exists(home.modelsDir() + QLatin1Char('/') + parakeetV3File));
}

} // namespace
} // namespace parlino::testing
