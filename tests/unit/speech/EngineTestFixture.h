#pragma once

#include "fakes/CallLog.h"
#include "fakes/FakeBatchRecorder.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeInputDevices.h"
#include "fakes/FakeJournalWriter.h"
#include "speech/TranscriptionEngine.h"
#include "support/LogCapture.h"

#include <QThreadPool>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <gmock/gmock.h>

#include <chrono>
#include <exception>
#include <memory>

namespace parlino::testing {

// The logging category of the engine and its recorders.
inline constexpr const char* audioCategory = "com.parlino.app.Audio";

// A transcription engine on fakes, driven by a fake clock. The helpers run the engine's executor,
// its I/O lane and the main loop until nothing moves any more before time moves on, so every call
// in the CallLog carries the fake time at which the engine made it.
class EngineTest : public ::testing::Test {
protected:
    ~EngineTest() override {
        settle();
        engine.reset();
        clock.settle();
    }

    // Lets everything that can run without time moving run.
    void settle() {
        // Each round carries a coroutine over at least one hop between the lane, the executor and
        // the main thread; the engine's chains between two waits are a few hops long.
        for (int round = 0; round < 12; ++round) {
            // The live path's blocking calls run on the global pool.
            QThreadPool::globalInstance()->waitForDone();
            if (engine)
                engine->flush();
            clock.settle();
        }
    }

    // Runs `task` to its end, moving the clock from one deadline to the next while it waits;
    // rethrows what the task threw.
    void finish(QCoro::Task<> task) {
        bool done = false;
        std::exception_ptr error;
        auto runner = [&]() -> QCoro::Task<> {
            try {
                co_await task;
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        auto running = runner();
        for (int step = 0;; ++step) {
            settle();
            if (done)
                break;
            const auto delays = clock.remainingDelays();
            // The task keeps references into this frame: a task stuck on something other than
            // the clock cannot be abandoned safely.
            if (delays.empty() || step > 10'000)
                qFatal("An engine operation waits for something the fake clock does not drive");
            clock.advance(delays.front());
        }
        if (error)
            std::rethrow_exception(error);
    }

    // Moves the clock by `span`, stopping at every deadline on the way.
    void advance(std::chrono::milliseconds span) {
        const auto target = clock.now() + span;
        for (;;) {
            settle();
            const auto remaining =
                std::chrono::duration_cast<std::chrono::milliseconds>(target - clock.now());
            const auto delays = clock.remainingDelays();
            if (delays.empty() || delays.front() > remaining) {
                clock.advance(remaining);
                settle();
                return;
            }
            clock.advance(delays.front());
        }
    }

    QCoro::Task<> startRecording(std::optional<QString> preferredDeviceUID = std::nullopt) {
        return engine->startParakeetRecording(/*skipSilence=*/false, std::move(preferredDeviceUID),
                                              {});
    }

    FakeClock clock;
    std::shared_ptr<CallLog> calls = std::make_shared<CallLog>(clock);
    FakeBatchRecorderFactory recorders{clock, calls};
    FakeJournalFactory journals{calls};
    std::shared_ptr<FakeInputDevices> devices = std::make_shared<FakeInputDevices>();
    LogCapture logs;
    std::shared_ptr<TranscriptionEngine> engine =
        TranscriptionEngine::create({clock, recorders.factory(), journals.factory(), devices});
};

} // namespace parlino::testing
