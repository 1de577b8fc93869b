// A batch recording whose process is killed midway is transcribed at the next launch: the text
// goes to the history and the clipboard, never into an application.
#include "e2e/ParlinoE2ETest.h"

#include "support/WaitFor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace parlino::testing {
namespace {

class CrashRecovery : public ParlinoE2ETest {
protected:
    // The journal's sample file has received audio.
    bool journalHasSamples() const {
        for (const QString& name : home.journalFiles()) {
            if (name.endsWith(QLatin1String(".pcm")) &&
                QFileInfo(QDir(home.journalDir()).filePath(name)).size() > 0)
                return true;
        }
        return false;
    }
};

TEST_F(CrashRecovery, ARecordingKilledMidwayIsRecoveredToClipboardAndHistoryAtTheNextLaunch) {
    ASSERT_NO_FATAL_FAILURE(useTinyParakeet());
    ASSERT_NO_FATAL_FAILURE(launchUntil(readyLine));

    // About three and a half seconds of speech and no silence after it, which the recorder's
    // start check would take for a dead microphone.
    SpokenAudio speech(
        QStringLiteral("Nothing is lost when the machine stops in the middle of a sentence."));
    ASSERT_NO_FATAL_FAILURE(startDictating(speech));
    // Three seconds into the recording, with audio in the journal.
    const QDeadlineTimer threeSeconds(3s);
    ASSERT_TRUE(waitUntil([&] { return threeSeconds.hasExpired() && journalHasSamples(); }))
        << "the journal holds no audio";
    parlino->kill();
    ASSERT_TRUE(speech.waitPlayed());
    ASSERT_FALSE(home.journalFiles().isEmpty());
    EXPECT_THAT(home.history(), ::testing::IsEmpty());

    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(parlino->waitForLine(
        QStringLiteral("Status line: Recovered your last recording \u2014 copied to clipboard"), 0,
        QStringLiteral("Status line: Error")))
        << "status: " << parlino->currentStatus().toStdString();
    // The status line can be read before the settings file is written and before the
    // clipboard's new owner has reached the X server.
    ASSERT_TRUE(waitUntil([&] { return home.history().size() == 1; }))
        << home.history().join('\n').toStdString();
    const QString recovered = home.history().front();
    EXPECT_FALSE(recovered.isEmpty());
    EXPECT_EQ(waitForValue(clipboardText, recovered), recovered);
    EXPECT_TRUE(waitUntil([&] { return home.journalFiles().isEmpty(); }))
        << home.journalFiles().join(' ').toStdString();

    // The announcement ends after its time; the field never received the text.
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();
    EXPECT_EQ(target.text(), QString());
    EXPECT_TRUE(target.hasFocus());
}

} // namespace
} // namespace parlino::testing
