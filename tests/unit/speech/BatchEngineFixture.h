#pragma once

#include "EngineTestFixture.h"
#include "fakes/FakeParakeetRecognizer.h"

#include <chrono>
#include <memory>
#include <optional>

namespace parlino::testing {

// An engine on fakes whose transducer models come from a FakeParakeetModelProvider; its
// recognizer records into the same CallLog as the recorders and journals.
class BatchEngineTest : public EngineTest {
protected:
    BatchEngineTest() {
        models->recognizer = std::make_shared<FakeParakeetRecognizer>(calls);
        engine = TranscriptionEngine::create(
            {clock, recorders.factory(), journals.factory(), devices, {}, {}, models});
    }

    // Loads the v3 model and forgets what that logged.
    void loadModel() {
        finish(engine->loadParakeetModel(ParakeetModelVersion::v3, {}));
        calls->restart();
        logs.clear();
    }

    QString stop(bool foregroundVoiceIsolation = true,
                 std::optional<QString> preferredLanguage = std::nullopt) {
        QString text;
        auto body = [&]() -> QCoro::Task<> {
            text = co_await engine->stopParakeetRecordingAndTranscribe(foregroundVoiceIsolation,
                                                                       preferredLanguage);
        };
        finish(body());
        return text;
    }

    // Starts a recording (it captures from then on; the start itself takes 200 ms), lets it run
    // for `duration` and stops it.
    QString record(std::chrono::milliseconds duration, bool foregroundVoiceIsolation = true,
                   std::optional<QString> preferredLanguage = std::nullopt) {
        finish(startRecording());
        advance(duration);
        return stop(foregroundVoiceIsolation, std::move(preferredLanguage));
    }

    FakeParakeetRecognizer& recognizer() { return *models->recognizer; }

    std::shared_ptr<FakeParakeetModelProvider> models =
        std::make_shared<FakeParakeetModelProvider>(calls);
};

} // namespace parlino::testing
