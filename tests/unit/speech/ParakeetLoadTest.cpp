/*
 * Tests how the engine loads a Parakeet model through the fixture's fakes. The tests check the
 * order of progress phases around the download, load and initialise calls, the log lines for
 * cached or downloaded files, and retry timing after failed initialisations. They also check that
 * download or load failures stop at once and leave no recognizer. Each call-log entry ends in "@"
 * plus the test clock's time, which the retry test shows in milliseconds. Whether a recognizer was
 * loaded is probed by recovering a journaled recording and seeing whether the recognizer was
 * called.
 */
#include "BatchEngineFixture.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Formats a phase the way the call log expects it, with the fraction to two decimals. Initializing
// carries no fraction, and a kind outside the three yields "?".
std::string describe(const ParakeetLoadPhase& phase) {
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "%.2f", phase.fraction);
    switch (phase.kind) {
    case ParakeetLoadPhase::Kind::downloading:
        return std::string("progress downloading ") + fraction;
    case ParakeetLoadPhase::Kind::loading:
        return std::string("progress loading ") + fraction;
    case ParakeetLoadPhase::Kind::initializing:
        return "progress initializing";
    }
    return "?";
}

class ParakeetLoad : public BatchEngineTest {
protected:
    // Loads `version`, recording each phase in the call log; returns the error's description or
    // "" for success.
    std::string load(ParakeetModelVersion version = ParakeetModelVersion::v3) {
        try {
            finish(engine->loadParakeetModel(version, [this](ParakeetLoadPhase phase) {
                // The progress callback must run on the application's main thread. Otherwise an
                // extra entry appears and breaks the expected list.
                if (QThread::currentThread() != QCoreApplication::instance()->thread())
                    calls->add("progress off the main thread");
                calls->add(describe(phase));
            }));
        } catch (const std::exception& error) {
            // Failures are turned into their description text so tests compare plain strings, with
            // "" meaning success.
            return describeError(error).toStdString();
        }
        return {};
    }

    // Whether a recognizer is loaded: only then does a recovery reach it.
    bool recognizerLoaded() {
        // The recording is 16000 samples of a constant level with a path that does not exist. Only
        // growth in the recognizer's call count matters, not the text returned.
        const auto before = recognizer().calls().size();
        std::optional<QString> text;
        auto body = [&]() -> QCoro::Task<> {
            text = co_await engine->recoverJournaledRecording(
                {std::vector<float>(16000, 0.1f), {}, QStringLiteral("/nonexistent/x.pcm")},
                std::nullopt);
        };
        finish(body());
        return recognizer().calls().size() > before;
    }
};

TEST_F(ParakeetLoad, ReportsThePhasesInOrderOnTheMainThreadAroundEachStep) {
    EXPECT_EQ(load(), "");
    EXPECT_THAT(calls->entries(),
                ElementsAre("progress downloading 0.00@0", "models.download v3@0",
                            "progress downloading 0.70@0", "progress loading 0.75@0",
                            "models.load /models/parakeet-v3@0", "progress loading 0.90@0",
                            "progress initializing@0", "models.initialize 1@0"));
    EXPECT_TRUE(recognizerLoaded());
    // Long recordings are recognised in 30 s chunks.
    ASSERT_TRUE(models->lastConfig());
    EXPECT_EQ(models->lastConfig()->version, ParakeetModelVersion::v3);
    // 480,000 samples is 30 s at 16,000 samples per second.
    EXPECT_EQ(models->lastConfig()->chunking.thresholdSamples, 480'000);
    EXPECT_GE(models->lastConfig()->threadCount, 1);
}

TEST_F(ParakeetLoad, TheLogSaysWhetherTheFilesWereAlreadyThere) {
    // A complete cache logs "loaded from existing cache", while an incomplete one logs "downloaded
    // to".
    models->setScript({.complete = true});
    load(ParakeetModelVersion::v2);
    EXPECT_THAT(logs.lines(audioCategory),
                ElementsAre("info: Parakeet v2 model loaded from existing cache at "
                            "/models/parakeet-v2"));
    logs.clear();
    models->setScript({.complete = false});
    load(ParakeetModelVersion::v3);
    EXPECT_THAT(logs.lines(audioCategory),
                ElementsAre("info: Parakeet v3 model downloaded to /models/parakeet-v3"));
}

TEST_F(ParakeetLoad, AFailedInitialisationIsRetriedAfterHalfASecondAndThenAfterOneSecond) {
    // Two failures let the third attempt succeed. The waits of 500 then 1000 ms put the attempts
    // at 0, 500 and 1500.
    models->setScript({.failingInitialisations = 2});
    EXPECT_EQ(load(), "");
    EXPECT_THAT(calls->entriesStartingWith("models.initialize"),
                ElementsAre("models.initialize 1@0", "models.initialize 2@500",
                            "models.initialize 3@1500"));
    EXPECT_THAT(logs.lines(audioCategory),
                ElementsAre(::testing::StartsWith("info: Parakeet v3 model loaded"),
                            "error: Parakeet init attempt 1/3 failed: initialisation 1 failed",
                            "error: Parakeet init attempt 2/3 failed: initialisation 2 failed"));
    EXPECT_TRUE(recognizerLoaded());
}

TEST_F(ParakeetLoad, ThreeFailedInitialisationsThrowTheLastErrorAndLoadNothing) {
    models->setScript({.failingInitialisations = 3});
    EXPECT_EQ(load(), "initialisation 3 failed");
    EXPECT_THAT(calls->entriesStartingWith("models.initialize"),
                ElementsAre("models.initialize 1@0", "models.initialize 2@500",
                            "models.initialize 3@1500"));
    EXPECT_THAT(calls->entriesStartingWith("progress"),
                ::testing::Contains("progress initializing@0"));
    EXPECT_EQ(logs.lines(audioCategory).back(),
              "error: Parakeet init attempt 3/3 failed: initialisation 3 failed");
    // A sleeper count of 0 shows no wait is left pending after the final attempt fails.
    EXPECT_EQ(clock.sleeperCount(), 0); // no wait after the last attempt
    EXPECT_FALSE(recognizerLoaded());
}

TEST_F(ParakeetLoad, ADownloadOrLoadFailureEndsTheLoadAtOnce) {
    models->setScript({.downloadError = QStringLiteral("hub unreachable")});
    EXPECT_EQ(load(), "hub unreachable");
    // The download error stops the load before the 0.70 progress step.
    EXPECT_THAT(calls->entries(),
                ElementsAre("progress downloading 0.00@0", "models.download v3@0"));

    // Restarting empties the call log so the second failure's entries are checked alone.
    calls->restart();
    models->setScript({.loadError = QStringLiteral("file damaged")});
    EXPECT_EQ(load(), "file damaged");
    EXPECT_THAT(calls->entries(),
                ElementsAre("progress downloading 0.00@0", "models.download v3@0",
                            "progress downloading 0.70@0", "progress loading 0.75@0",
                            "models.load /models/parakeet-v3@0"));
    EXPECT_FALSE(recognizerLoaded());
}

} // namespace
