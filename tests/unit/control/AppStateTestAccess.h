#pragma once

#include "control/AppState.h"

namespace parlino {

// Reaches the controller's private state, which only the flows of the dictation cycle change.
class AppStateTestAccess {
public:
    static void setStatus(AppState& state, const AppStatus& status) { state.setStatus(status); }
    static QCoro::Task<> showTransientStatus(AppState& state, AppStatus status,
                                             std::chrono::milliseconds wait) {
        return state.showTransientStatus(std::move(status), wait);
    }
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
        state.m_cloudCleanupFeedbackTask.emplace();
    }
    static const std::optional<CancellationSource>& feedbackTask(const AppState& state) {
        return state.m_cloudCleanupFeedbackTask;
    }
};

} // namespace parlino
