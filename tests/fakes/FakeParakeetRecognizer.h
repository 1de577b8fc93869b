#pragma once

#include "common/Clock.h"
#include "common/Error.h"
#include "fakes/CallLog.h"
#include "speech/batch/ParakeetModelProvider.h"
#include "speech/batch/ParakeetRecognizer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace parlino::testing {

// A transducer recognizer that returns scripted outcomes and remembers what it was given. Calls are
// recorded in a CallLog as "recognizer.transcribe <sample count> <hint or auto>" and
// "recognizer.cleanup". A test may hold a call in flight (it blocks on its worker thread until
// released) to see what happens around it.
class FakeParakeetRecognizer final : public ParakeetRecognizer {
public:
    struct Call {
        std::vector<float> samples;
        std::optional<QString> languageCode;
    };

    explicit FakeParakeetRecognizer(std::shared_ptr<CallLog> log = nullptr)
        : m_log(std::move(log)) {}

    // The outcomes of the next calls, in order: a text, or an exception (an Error with the given
    // description). Calls beyond the script return "".
    void queueText(const QString& text) { queue({text, nullptr}); }
    void queueError(const QString& description) {
        queue({{}, std::make_exception_ptr(Error(description))});
    }
    void queueError(std::exception_ptr error) { queue({{}, std::move(error)}); }

    // The next call blocks until release(); waitUntilHeld() returns once it does.
    void holdNextCall() {
        std::lock_guard lock(m_mutex);
        m_holdNext = true;
    }
    void waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_holding; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    QString transcribe(const std::vector<float>& samples,
                       const std::optional<QString>& languageCode) override {
        Outcome outcome;
        {
            std::unique_lock lock(m_mutex);
            m_calls.push_back({samples, languageCode});
            if (m_log)
                m_log->add("recognizer.transcribe " + std::to_string(samples.size()) + " " +
                           languageCode.value_or(QStringLiteral("auto")).toStdString());
            if (m_holdNext) {
                m_holdNext = false;
                m_holding = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
                m_holding = false;
            }
            if (!m_outcomes.empty()) {
                outcome = m_outcomes.front();
                m_outcomes.pop_front();
            }
        }
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        return outcome.text;
    }

    // The warm-up after a load: counted. After holdWarmUp() it lasts until it is cancelled (or,
    // should that never happen, for 20 s of real time, so that a broken test fails instead of
    // hanging).
    void holdWarmUp() {
        std::lock_guard lock(m_mutex);
        m_holdWarmUp = true;
    }
    void warmUp(CancellationToken cancellation) override {
        std::unique_lock lock(m_mutex);
        ++m_warmUps;
        m_changed.notify_all();
        if (!m_holdWarmUp)
            return;
        m_warmingUp = true;
        m_changed.notify_all();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!cancellation.isCancelled() && std::chrono::steady_clock::now() < limit)
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
        m_warmUpCancelled = cancellation.isCancelled();
        m_warmingUp = false;
    }
    // False when no held warm-up began within 20 s.
    bool waitUntilWarmingUp() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_warmingUp; });
    }
    int warmUps() const {
        std::lock_guard lock(m_mutex);
        return m_warmUps;
    }
    bool warmUpCancelled() const {
        std::lock_guard lock(m_mutex);
        return m_warmUpCancelled;
    }

    void cleanup() override {
        std::lock_guard lock(m_mutex);
        m_cleanedUp = true;
        if (m_log)
            m_log->add("recognizer.cleanup");
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    bool cleanedUp() const {
        std::lock_guard lock(m_mutex);
        return m_cleanedUp;
    }

private:
    struct Outcome {
        QString text;
        std::exception_ptr error;
    };
    void queue(Outcome outcome) {
        std::lock_guard lock(m_mutex);
        m_outcomes.push_back(std::move(outcome));
    }

    std::shared_ptr<CallLog> m_log;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Outcome> m_outcomes;
    std::vector<Call> m_calls;
    bool m_holdNext = false;
    bool m_holding = false;
    bool m_released = false;
    bool m_cleanedUp = false;
    bool m_holdWarmUp = false;
    bool m_warmingUp = false;
    bool m_warmUpCancelled = false;
    int m_warmUps = 0;
};

// Model files and recognizers on paper. Calls are recorded in a CallLog as "models.download v3",
// "models.load <location>" and "models.initialize <attempt>". Initialisations hand out
// `recognizer` once the scripted number of failures has been used up.
class FakeParakeetModelProvider final : public ParakeetModelProvider {
public:
    explicit FakeParakeetModelProvider(std::shared_ptr<CallLog> log)
        : m_log(std::move(log)) {}

    struct Script {
        bool complete = true;
        bool partial = false;
        std::optional<QString> downloadError;
        std::optional<QString> loadError;
        // The first this many initialisations throw Error("initialisation <n> failed").
        int failingInitialisations = 0;
        // A download takes this long on `downloadClock` (none: it returns at once).
        std::chrono::milliseconds downloadTime{0};
        Clock* downloadClock = nullptr;
    };

    void setScript(Script script) {
        std::lock_guard lock(m_mutex);
        m_script = std::move(script);
    }

    std::shared_ptr<FakeParakeetRecognizer> recognizer = std::make_shared<FakeParakeetRecognizer>();

    QString modelLocation(ParakeetModelVersion version) const override {
        return QStringLiteral("/models/parakeet-") + rawValue(version);
    }
    bool hasCompleteModel(ParakeetModelVersion) const override {
        std::lock_guard lock(m_mutex);
        return m_script.complete;
    }
    bool hasPartialModel(ParakeetModelVersion) const override {
        std::lock_guard lock(m_mutex);
        return m_script.partial;
    }
    QCoro::Task<QString> download(ParakeetModelVersion version) override {
        m_log->add("models.download " + rawValue(version).toStdString());
        std::optional<QString> error;
        Clock* clock = nullptr;
        std::chrono::milliseconds downloadTime{0};
        {
            std::lock_guard lock(m_mutex);
            error = m_script.downloadError;
            clock = m_script.downloadClock;
            downloadTime = m_script.downloadTime;
        }
        if (clock)
            co_await clock->sleep(downloadTime);
        if (error)
            throw Error(*error);
        co_return modelLocation(version);
    }
    std::shared_ptr<const ParakeetModelSet> load(const QString& location,
                                                 ParakeetModelVersion) override {
        m_log->add("models.load " + location.toStdString());
        std::lock_guard lock(m_mutex);
        if (m_script.loadError)
            throw Error(*m_script.loadError);
        return std::make_shared<ParakeetModelSet>();
    }
    std::shared_ptr<ParakeetRecognizer>
    initialize(const ParakeetRecognizerConfig& config,
               std::shared_ptr<const ParakeetModelSet> models) override {
        std::lock_guard lock(m_mutex);
        ++m_initialisations;
        m_log->add("models.initialize " + std::to_string(m_initialisations));
        m_lastConfig = config;
        if (!models)
            throw Error(QStringLiteral("no models"));
        if (m_initialisations <= m_script.failingInitialisations)
            throw Error(QStringLiteral("initialisation %1 failed").arg(m_initialisations));
        return recognizer;
    }

    std::optional<ParakeetRecognizerConfig> lastConfig() const {
        std::lock_guard lock(m_mutex);
        return m_lastConfig;
    }

private:
    std::shared_ptr<CallLog> m_log;
    mutable std::mutex m_mutex;
    Script m_script;
    int m_initialisations = 0;
    std::optional<ParakeetRecognizerConfig> m_lastConfig;
};

} // namespace parlino::testing
