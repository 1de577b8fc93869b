// A dictation as the user makes it: the shortcut pressed through XTest, speech played into the
// virtual microphone, the shortcut again, and the text read back from a real X11 text field.
// The tiny models recognise gibberish, but the same gibberish in every place it must appear.
#include "e2e/ParlinoE2ETest.h"

#include "support/WaitFor.h"

#include <QClipboard>
#include <QGuiApplication>

#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace parlino::testing {
namespace {

struct RecognitionPath {
    const char* name;
    void (ParlinoE2ETest::*selectModel)();
};

class Dictation : public ParlinoE2ETest, public ::testing::WithParamInterface<RecognitionPath> {};

TEST_P(Dictation, TheTextArrivesInTheFocusedFieldAndEqualsHistoryAndClipboard) {
    ASSERT_NO_FATAL_FAILURE((this->*GetParam().selectModel)());
    ASSERT_NO_FATAL_FAILURE(launchUntil(readyLine));
    const auto focusBefore = display.inputFocus();
    const auto activeBefore = display.activeWindow();

    SpokenAudio speech(QStringLiteral("Parlino writes down what you say."));
    ASSERT_NO_FATAL_FAILURE(startDictating(speech));

    // The field the user was typing in still has the keyboard.
    EXPECT_EQ(display.inputFocus(), focusBefore);
    EXPECT_EQ(display.activeWindow(), activeBefore);
    EXPECT_TRUE(target.hasFocus());

    ASSERT_TRUE(speech.waitPlayed());
    pressShortcut();
    // Recognition runs after the stop; the limit is generous for a loaded machine.
    ASSERT_TRUE(waitUntil([&] { return home.history().size() == 1; }, 90s)) << "no text arrived";
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();

    // Each arrives on its own way (typed keys, the clipboard's owner, the settings file).
    const QString delivered = home.history().front();
    EXPECT_FALSE(delivered.isEmpty());
    EXPECT_EQ(waitForValue([&] { return target.text(); }, delivered), delivered);
    EXPECT_EQ(waitForValue(clipboardText, delivered), delivered);
    EXPECT_TRUE(waitUntil([&] { return display.shownWindowsOf(parlino->pid()).isEmpty(); }))
        << "the overlay stayed up";
    EXPECT_EQ(display.inputFocus(), focusBefore);
    EXPECT_TRUE(waitUntil([&] { return home.journalFiles().isEmpty(); }))
        << home.journalFiles().join(' ').toStdString();
}

void PrintTo(const RecognitionPath& path, std::ostream* out) {
    *out << path.name;
}

INSTANTIATE_TEST_SUITE_P(
    BothPaths, Dictation,
    ::testing::Values(RecognitionPath{"batch", &ParlinoE2ETest::useTinyParakeet},
                      RecognitionPath{"live", &ParlinoE2ETest::useTinyWhisper}),
    [](const auto& info) { return std::string(info.param.name); });

class Cancel : public ParlinoE2ETest {};

TEST_F(Cancel, EscapeDeliversNothingAndDeletesTheJournal) {
    ASSERT_NO_FATAL_FAILURE(useTinyParakeet());
    ASSERT_NO_FATAL_FAILURE(launchUntil(readyLine));
    const QString earlierClipboard = QStringLiteral("copied before the dictation");
    QGuiApplication::clipboard()->setText(earlierClipboard);

    SpokenAudio speech(QStringLiteral("This sentence is never written anywhere."));
    ASSERT_NO_FATAL_FAILURE(startDictating(speech));
    ASSERT_TRUE(waitUntil([&] { return !home.journalFiles().isEmpty(); }))
        << "the recording was not journaled";
    ASSERT_TRUE(speech.waitPlayed());

    const qsizetype mark = parlino->mark();
    keys.tap(XK_Escape);
    EXPECT_TRUE(parlino->waitForLine(QStringLiteral("Status line: Recording cancelled"), mark));
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();

    EXPECT_TRUE(waitUntil([&] { return home.journalFiles().isEmpty(); }))
        << home.journalFiles().join(' ').toStdString();
    EXPECT_THAT(home.history(), ::testing::IsEmpty());
    EXPECT_EQ(clipboardText(), earlierClipboard);
    EXPECT_TRUE(waitUntil([&] { return display.shownWindowsOf(parlino->pid()).isEmpty(); }));
    // Delivery keeps the order of key events: a marker typed now arrives after anything Parlino
    // would have sent.
    keys.tap(XK_x);
    ASSERT_TRUE(waitUntil([&] { return !target.text().isEmpty(); }));
    EXPECT_EQ(target.text(), QStringLiteral("x"));
}

} // namespace
} // namespace parlino::testing
