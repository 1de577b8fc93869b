/*
 * Tests the engine's Whisper live-streaming path on a fake recognizer and fake input devices. Each
 * fixture loads a model in its constructor, and its factory lambda hands out the one shared fake
 * recognizer while recording the folder it was asked for. `start` asks for German and collects
 * each reported state's confirmed segments, joined by spaces. `report` plays a numbered
 * transcriber's state change through the recognizer's list of made transcribers and flushes the
 * engine. The tests trace which states reach a stop, how failed starts and loads are cleaned up,
 * and which device a start uses.
 */
#include "common/ParlinoError.h"
#include "speech/TranscriptionEngine.h"

#include "fakes/FakeInputDevices.h"
#include "fakes/FakeWhisperRecognizer.h"
#include "support/WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

namespace parlino {
namespace {

using testing::awaitBlocking;
using ::testing::ElementsAre;
using testing::FakeInputDevices;
using testing::FakeWhisperRecognizer;

// Builds a state from confirmed and unconfirmed segments, with a fixed one-element third member of
// 0.5.
WhisperStreamingState state(QStringList confirmed, QStringList unconfirmed = {}) {
    return {std::move(confirmed), std::move(unconfirmed), {0.5f}};
}

class LivePathTest : public ::testing::Test {
protected:
    LivePathTest() {
        // mic-a is device 1 and mic-b device 2; mic-b is the default that a start falls back to.
        devices->setDevices({{"mic-a"}, {"mic-b"}}, QStringLiteral("mic-b"));
        // Every test starts with a model loaded, so the factory has been called once with this
        // folder.
        awaitBlocking(engine->loadWhisperModel(QStringLiteral("/models/whisper")));
    }

    QCoro::Task<> start(std::optional<QString> preferredDeviceUID = std::nullopt) {
        return engine->startWhisperStreaming(QStringLiteral("de"), std::move(preferredDeviceUID),
                                             [this](const WhisperStreamingState& state) {
                                                 // The callback can run on a transcriber's thread, so
                                                 // `reported` is appended under the mutex.
                                                 std::lock_guard lock(mutex);
                                                 reported.append(state.confirmedSegments.join(' '));
                                             });
    }
    QString stop() { return awaitBlocking(engine->stopWhisperStreaming()); }
    // Emits a state as the n-th transcriber's thread would, and lets the engine store it.
    void report(int transcriber, const WhisperStreamingState& state) {
        // Transcribers count from 1 in the order they were made, so `report(1, …)` reaches
        // `made()[0]`; `at` throws if that transcriber was never made.
        recognizer->made().at(std::size_t(transcriber - 1)).onStateChange(state);
        engine->flush();
    }

    std::shared_ptr<FakeWhisperRecognizer> recognizer = std::make_shared<FakeWhisperRecognizer>();
    std::shared_ptr<FakeInputDevices> devices = std::make_shared<FakeInputDevices>();
    QStringList loadedFolders;
    std::shared_ptr<TranscriptionEngine> engine =
        TranscriptionEngine::create({systemClock(), {}, {}, devices, [this](const QString& folder) {
                                         loadedFolders.append(folder);
                                         return recognizer;
                                     }});
    std::mutex mutex;
    QStringList reported;
};

TEST_F(LivePathTest, StatesReachTheStopWhoseTextIsAssembledOnceOnly) {
    awaitBlocking(start());
    report(1, state({"Hello world."}, {"How are"}));
    // The stop's state, with a language tag and a double space, replaces the reported one, so "How
    // are" is dropped.
    recognizer->statesAtStop = {state({"<|en|> Hello  there"})};

    // The tag is removed and the spaces are collapsed, while `reported` keeps the raw text.
    EXPECT_EQ(stop(), "Hello there");
    // A second stop yields nothing and makes no recognizer call.
    EXPECT_EQ(stop(), "");
    EXPECT_THAT(reported, ElementsAre("Hello world.", "<|en|> Hello  there"));
    EXPECT_THAT(recognizer->calls(), ElementsAre("start 1", "stop 1"));
    EXPECT_EQ(recognizer->made().at(0).language, "de");
    EXPECT_EQ(loadedFolders, QStringList{"/models/whisper"});
}

TEST_F(LivePathTest, StopReturnsTheNewestStateOrNothing) {
    awaitBlocking(start());
    report(1, state({"one"}));
    report(1, state({"one", "two"}, {"three"}));
    EXPECT_EQ(stop(), "one two three");

    awaitBlocking(start());
    EXPECT_EQ(stop(), ""); // no state in this recording
}

TEST_F(LivePathTest, ALateStateOfAnEarlierRecordingNeverBecomesTheTextOfALaterOne) {
    awaitBlocking(start());
    EXPECT_EQ(stop(), "");
    awaitBlocking(start());
    // Transcriber 1 belongs to the first, stopped recording and is ignored; this recording's
    // transcriber is number 2.
    report(1, state({"from the first recording"}));
    EXPECT_EQ(stop(), "");

    awaitBlocking(start());
    report(3, state({"third"}));
    // Transcriber 2's state comes after transcriber 3's, yet the third recording keeps "third".
    report(2, state({"from the second recording"}));
    EXPECT_EQ(stop(), "third");

    // Nor after an unload.
    awaitBlocking(start());
    awaitBlocking(engine->unloadCurrentEngine());
    report(4, state({"fourth"}));
    EXPECT_EQ(stop(), "");
}

TEST_F(LivePathTest, AFailedStartStopsWhatItStartedAndTheNextStopClearsIt) {
    recognizer->startError = QStringLiteral("The microphone went away");
    try {
        awaitBlocking(start());
        FAIL() << "the start succeeded";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "The microphone went away");
    }
    // The engine stops the transcriber whose start threw.
    EXPECT_THAT(recognizer->calls(), ElementsAre("start 1", "stop 1"));

    EXPECT_EQ(stop(), "");
    // The next stop calls stop on that transcriber once more, then forgets it; a further stop
    // makes no call.
    EXPECT_THAT(recognizer->calls(), ElementsAre("start 1", "stop 1", "stop 1"));
    EXPECT_EQ(stop(), "");
    EXPECT_EQ(recognizer->calls().size(), 3u);
}

struct StartRefusal {
    const char* name;
    bool loaded;
    bool tokenizer;
    bool anyDevice;
    ParlinoError::Code expected;
};

class LiveStartRefusalTest : public LivePathTest,
                             public ::testing::WithParamInterface<StartRefusal> {};

TEST_P(LiveStartRefusalTest, RefusesBeforeAnyTranscriberIsMade) {
    const auto& c = GetParam();
    if (!c.loaded)
        awaitBlocking(engine->unloadCurrentEngine());
    recognizer->tokenizer = c.tokenizer;
    if (!c.anyDevice)
        devices->setDevices({{"mic-a"}}, std::nullopt);
    try {
        awaitBlocking(start(QStringLiteral("unplugged")));
        FAIL() << "the start succeeded";
    } catch (const ParlinoError& error) {
        EXPECT_EQ(error.code(), c.expected);
    }
    EXPECT_TRUE(recognizer->made().empty());
    EXPECT_EQ(stop(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveStartRefusalTest,
                         ::testing::Values(StartRefusal{"NoModel", false, true, true,
                                                        ParlinoError::Code::modelNotLoaded},
                                           StartRefusal{"NoTokenizer", true, false, true,
                                                        ParlinoError::Code::tokenizerUnavailable},
                                           StartRefusal{"NoUsableDevice", true, true, false,
                                                        ParlinoError::Code::noMicrophoneHardware}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DeviceChoice {
    const char* name;
    std::optional<QString> preferred;
    std::uint32_t used; // FakeInputDevices numbers its devices from 1
};

class LiveDeviceChoiceTest : public LivePathTest,
                             public ::testing::WithParamInterface<DeviceChoice> {};

TEST_P(LiveDeviceChoiceTest, UsesThePreferredDeviceOrFallsBackToTheDefault) {
    awaitBlocking(start(GetParam().preferred));
    ASSERT_EQ(recognizer->made().size(), 1u);
    EXPECT_EQ(recognizer->made()[0].inputDeviceID, GetParam().used);
    stop();
}

// Only a matching UID picks device 1; an unknown, empty or absent UID falls back to the default,
// device 2.
INSTANTIATE_TEST_SUITE_P(Cases, LiveDeviceChoiceTest,
                         ::testing::Values(DeviceChoice{"Preferred", "mic-a", 1},
                                           DeviceChoice{"Unplugged", "mic-gone", 2},
                                           DeviceChoice{"Empty", "", 2},
                                           DeviceChoice{"None", std::nullopt, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LivePathTest, AFailedLoadKeepsTheLoadedModel) {
    // A separate engine whose factory throws for the folder "broken".
    auto failing = TranscriptionEngine::create(
        {systemClock(), {}, {}, devices, [this](const QString& folder) {
             if (folder == "broken")
                 throw Error(QStringLiteral("The Whisper model broken could not be loaded."));
             return recognizer;
         }});
    awaitBlocking(failing->loadWhisperModel(QStringLiteral("good")));
    EXPECT_THROW(awaitBlocking(failing->loadWhisperModel(QStringLiteral("broken"))), Error);
    // Neither a language nor a device is given, and the callback is empty; the transcriber still
    // comes from the model loaded from "good".
    awaitBlocking(failing->startWhisperStreaming(std::nullopt, std::nullopt, {}));
    EXPECT_EQ(recognizer->made().size(), 1u);
    EXPECT_EQ(recognizer->made()[0].language, std::nullopt);
    awaitBlocking(failing->stopWhisperStreaming());
}

} // namespace
} // namespace parlino
