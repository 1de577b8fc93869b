/*
 * Implements the shared end-to-end fixture. SetUp checks that the test display and sound server
 * exist and focuses the target field. The model helpers write settings and model files into the
 * private home, so they must run before a launch. launch and launchUntil start Parlino on that
 * home, and startDictating drives the shortcut and the audio.
 */
#include "e2e/ParlinoE2ETest.h"

#include "fixtures/TestModels.h"

#include <X11/keysym.h>

#include <iostream>

namespace parlino::testing {

void ParlinoE2ETest::SetUp() {
    // Both variables come from the test services; without them no launch below can reach a display
    // or a microphone.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the test services are not running";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        << "the test services are not running";
    ASSERT_TRUE(display.isOpen());
    // Focused before any launch, so typed text and the focus checks have a known target.
    ASSERT_TRUE(target.showFocused()) << "the text field got no focus";
}

void ParlinoE2ETest::TearDown() {
    // Printed before the reset, while the process object still holds its output.
    if (HasFailure() && parlino)
        std::cout << "--- Parlino's output ---\n" << output() << "--- end ---" << std::endl;
    parlino.reset();
}

void ParlinoE2ETest::useTinyParakeet() {
    home.setSetting(QStringLiteral("selectedModel"), QStringLiteral("parakeet-tdt-v3"));
    ASSERT_TRUE(home.placeModel(tinyParakeetModelPath(), parakeetV3File));
}

void ParlinoE2ETest::useTinyWhisper() {
    const QString id = QStringLiteral("whisper-large-v3-turbo");
    home.setSetting(QStringLiteral("selectedModel"), id);
    ASSERT_TRUE(home.placeModel(tinyWhisperModelPath(), whisperTurboFile));
    // Unlike the Parakeet path, Whisper also needs cachedModelPaths and downloadedModelIds
    // pointing at the placed file.
    home.setSetting(QStringLiteral("cachedModelPaths"),
                    QVariantMap{{id, home.modelsDir() + QLatin1Char('/') + whisperTurboFile}});
    home.setSetting(QStringLiteral("downloadedModelIds"), QStringList{id});
}

void ParlinoE2ETest::launch() {
    parlino = std::make_unique<ParlinoProcess>(home);
    parlino->restrictToCpus(1);
    ASSERT_TRUE(parlino->start());
}

void ParlinoE2ETest::launchUntil(const QString& status) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(parlino->waitForStatus(status))
        << "status: " << parlino->currentStatus().toStdString();
}

void ParlinoE2ETest::pressShortcut() {
    keys.chord({XK_Alt_L, XK_space});
}

void ParlinoE2ETest::startDictating(SpokenAudio& speech) {
    ASSERT_TRUE(speech.isValid());
    // The mark is taken before playing and pressing, so a recording-start line that arrives
    // quickly is still found after it.
    const qsizetype from = parlino->mark();
    ASSERT_TRUE(speech.startPlaying());
    pressShortcut();
    ASSERT_TRUE(speakIntoStartingRecording(speech, *parlino, from)) << output();
    ASSERT_TRUE(parlino->waitForStatus(recordingLine)) << parlino->currentStatus().toStdString();
}

std::string ParlinoE2ETest::output() {
    // Empty when Parlino was never launched.
    return parlino ? parlino->output().toStdString() : std::string();
}

} // namespace parlino::testing
