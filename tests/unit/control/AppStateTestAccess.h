/*
 * Gives tests static entry points into AppState's private members, so they can set the
 * controller's status, recording phase or cloud-cleanup state without driving a full dictation.
 * Each helper forwards to one private setter or field of the state it is passed. polish wraps the
 * private polish coroutine in a detached runner whose result a test can poll.
 */
#pragma once

#include "control/AppSettings.h"
#include "control/AppState.h"

#include <memory>
#include <optional>

namespace parlino {

// Reaches the controller's private state, which only the flows of the dictation cycle change.
class AppStateTestAccess {
public:
    static void setStatus(AppState& state, const AppStatus& status) { state.setStatus(status); }
    // The settings the shortcut is registered from, without the rest of configure's start-up.
    static void useSettings(AppState& state, AppSettings& settings) {
        // Stores only the pointer, so the settings object must outlive the state or be replaced
        // before the state reads it.
        state.m_settings = &settings;
    }
    static QCoro::Task<> showTransientStatus(AppState& state, AppStatus status,
                                             std::chrono::milliseconds wait) {
        return state.showTransientStatus(std::move(status), wait);
    }
    // Sets the controller's flag and the hotkey manager's flag together so both agree on
    // recording, then writes transitioning directly without running any flow.
    static void setRecording(AppState& state, bool recording, bool transitioning) {
        state.setIsRecording(recording);
        state.m_hotkeyManager->setRecording(recording);
        state.m_isTransitioning = transitioning;
    }
    static bool isTransitioning(const AppState& state) { return state.m_isTransitioning; }
    static bool isStarting(const AppState& state) { return state.m_isStartingRecording; }
    static void setLiveText(AppState& state, const QString& text) { state.setLiveText(text); }
    static void setAudioLevels(AppState& state, const QList<float>& levels) {
        state.setAudioLevels(levels);
    }
    static void showCloudCleanupMessage(AppState& state, const QString& message) {
        state.setCloudCleanupMessage(message);
        // An empty cancellation source marks a feedback task as present without starting one, so
        // feedbackTask reports a value.
        state.m_cloudCleanupFeedbackTask.emplace();
    }
    static const std::optional<CancellationSource>& feedbackTask(const AppState& state) {
        return state.m_cloudCleanupFeedbackTask;
    }
    // A polish running detached; its text once it returned.
    struct PendingPolish {
        // Shared with the runner coroutine, so the text it writes stays readable through the
        // returned struct; it is empty until the polish returns, and result() then yields an empty
        // string.
        std::shared_ptr<std::optional<QString>> text;
        QCoro::Task<> runner;
        bool isReady() const { return text->has_value(); }
        QString result() const { return text->value_or(QString()); }
    };
    static PendingPolish polish(AppState& state, QString text, bool showsProgress) {
        auto result = std::make_shared<std::optional<QString>>();
        // The task and the shared slot are passed as parameters, not captures, so they live in the
        // coroutine frame rather than in the temporary lambda that ends with this statement.
        auto runner = [](QCoro::Task<QString> task,
                         std::shared_ptr<std::optional<QString>> into) -> QCoro::Task<> {
            into->emplace(co_await task);
        }(state.polishTranscriptIfEnabled(std::move(text), showsProgress), result);
        return {result, std::move(runner)};
    }
    static bool isCloudPolishEnabled(const AppState& state) { return state.isCloudPolishEnabled(); }
};

} // namespace parlino
