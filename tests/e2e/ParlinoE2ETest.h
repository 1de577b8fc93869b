#pragma once

#include "e2e/harness/ParlinoHome.h"
#include "e2e/harness/ParlinoProcess.h"
#include "e2e/harness/SpokenAudio.h"
#include "e2e/harness/TextTarget.h"
#include "e2e/harness/X11Windows.h"
#include "integration/x11/XKeyHarness.h"

#include <gmock/gmock.h>

#include <memory>
#include <ostream>

// Texts in failure messages as text (QString has no printer of its own).
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace parlino::testing {

// The status lines the tests wait for, as the user reads them.
inline const QString readyLine = QStringLiteral("Ready to transcribe");
inline const QString recordingLine = QStringLiteral("Listening...");

// The file names the model store keeps the catalogue's models under.
inline const QString parakeetV3File = QStringLiteral("ggml-parakeet-tdt-0.6b-v3-q8_0.bin");
inline const QString whisperTurboFile = QStringLiteral("ggml-large-v3-turbo-q8_0.bin");

// A fixture that runs Parlino on private folders under the test services, with a focused text
// field of the test process as the application the user dictates into. Parlino's output is
// printed when a test fails.
class ParlinoE2ETest : public ::testing::Test {
public:
    // Selects the tiny transducer model (the buffered path) and places its file.
    void useTinyParakeet();
    // Selects the tiny Whisper model (the live path) and places its file where the settings say a
    // downloaded Whisper model is.
    void useTinyWhisper();

protected:
    void SetUp() override;
    void TearDown() override;

    // Starts Parlino (again, on the same folders, after an earlier launch ended).
    void launch();
    // Starts Parlino and waits until it shows `status`.
    void launchUntil(const QString& status);

    // Presses and releases the default shortcut, Alt+Space, as a keyboard does.
    void pressShortcut();
    // Starts a recording with the shortcut while `speech` plays into the microphone, and once
    // its capture runs, plays all of `speech` into it.
    void startDictating(SpokenAudio& speech);

    // Parlino's output, for failure messages.
    std::string output();

    ParlinoHome home;
    std::unique_ptr<ParlinoProcess> parlino;
    TextTarget target;
    X11Windows display;
    KeyInjector keys;
};

} // namespace parlino::testing
