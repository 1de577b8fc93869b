#pragma once

#include "control/MediaController.h"
#include "fakes/CallLog.h"

#include <memory>

namespace parlino::testing {

// A recording MediaController: calls are recorded in a CallLog as "media.pause" and
// "media.resume"; pauseIfPlaying answers `pauseResult`.
class FakeMediaController final : public MediaController {
public:
    explicit FakeMediaController(std::shared_ptr<CallLog> log)
        : m_log(std::move(log)) {}

    bool pauseResult = false;

    QCoro::Task<bool> pauseIfPlaying() override {
        m_log->add("media.pause");
        co_return pauseResult;
    }
    QCoro::Task<> resume() override {
        m_log->add("media.resume");
        co_return;
    }

private:
    std::shared_ptr<CallLog> m_log;
};

} // namespace parlino::testing
