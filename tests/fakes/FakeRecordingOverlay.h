#pragma once

#include "control/RecordingOverlay.h"
#include "fakes/CallLog.h"

#include <memory>

namespace parlino::testing {

// A recording overlay: calls are recorded in a CallLog as "overlay.show" and "overlay.hide", each
// only when it changes what is shown (the real overlay ignores calls out of order).
class FakeRecordingOverlay final : public RecordingOverlay {
public:
    explicit FakeRecordingOverlay(std::shared_ptr<CallLog> log)
        : m_log(std::move(log)) {}

    bool isShown() const { return m_shown; }

    void show(AppState&) override {
        if (!m_shown)
            m_log->add("overlay.show");
        m_shown = true;
    }
    void hide() override {
        if (m_shown)
            m_log->add("overlay.hide");
        m_shown = false;
    }

private:
    std::shared_ptr<CallLog> m_log;
    bool m_shown = false;
};

} // namespace parlino::testing
