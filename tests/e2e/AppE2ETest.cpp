// The application as installed: it starts into the tray and its global shortcut reaches the
// controller.
#include "e2e/ParlinoE2ETest.h"

#include "support/WaitFor.h"

namespace parlino::testing {
namespace {

class Parlino : public ParlinoE2ETest {};

TEST_F(Parlino, RunsInTheTrayAndTheShortcutReachesTheController) {
    // No model yet: Parlino offers the download, and still answers its shortcut.
    ASSERT_NO_FATAL_FAILURE(
        launchUntil(QStringLiteral("Ready to download Parakeet v3 - Multilingual")));
    EXPECT_TRUE(waitUntil([&] { return display.trayIconOf(parlino->pid()).has_value(); }))
        << "no tray icon";

    const qsizetype mark = parlino->mark();
    pressShortcut();
    EXPECT_TRUE(parlino->waitForLine(QStringLiteral("startRecording requested"), mark));
    EXPECT_TRUE(parlino->isRunning());
}

} // namespace
} // namespace parlino::testing
