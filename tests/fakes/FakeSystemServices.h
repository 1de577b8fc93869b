#pragma once

#include "control/SystemServices.h"
#include "fakes/CallLog.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// Recording fakes of the desktop services the controller uses. Their state is set by the test;
// calls the test wants to see are recorded in a CallLog.
namespace parlino::testing {

// A device list the test edits; "devices.list" is recorded at each listing. The change closure is
// kept so that the test can announce a change as the sound server would. While `answers` is false
// the sound server is away: it lists nothing and has no default.
class FakeInputDeviceList final : public InputDeviceList {
public:
    explicit FakeInputDeviceList(std::shared_ptr<CallLog> log)
        : m_log(std::move(log)) {}

    QList<AudioDeviceHelper::InputDevice> devices;
    std::optional<std::uint32_t> defaultDevice;
    bool answers = true;
    std::function<void()> onChange;

    std::optional<QList<AudioDeviceHelper::InputDevice>> availableInputDevices() const override {
        m_log->add("devices.list");
        if (!answers)
            return std::nullopt;
        return devices;
    }
    std::optional<std::uint32_t> defaultUsableInputDeviceID() const override {
        return answers ? defaultDevice : std::nullopt;
    }
    void observeDeviceChanges(std::function<void()> closure) override {
        onChange = std::move(closure);
    }

private:
    std::shared_ptr<CallLog> m_log;
};

// The microphone authorization is `current`; a request ("microphone.request") answers `grant`
// after `answerDelay` on the clock, and the authorization then follows the answer.
class FakeMicrophoneAccess final : public MicrophoneAccess {
public:
    FakeMicrophoneAccess(std::shared_ptr<CallLog> log, Clock& clock)
        : m_log(std::move(log))
        , m_clock(clock) {}

    MicrophoneAuthorization current = MicrophoneAuthorization::authorized;
    bool grant = true;
    std::chrono::milliseconds answerDelay{0};

    MicrophoneAuthorization authorization() const override { return current; }
    QCoro::Task<bool> requestAccess() override {
        m_log->add("microphone.request");
        if (answerDelay.count() > 0)
            co_await m_clock.sleep(answerDelay);
        current = grant ? MicrophoneAuthorization::authorized : MicrophoneAuthorization::denied;
        co_return grant;
    }

private:
    std::shared_ptr<CallLog> m_log;
    Clock& m_clock;
};

// Keeps the closures; the test calls them as the desktop would.
class FakeSystemNotifications final : public SystemNotifications {
public:
    std::function<void()> onWake;
    std::function<void()> onActivation;
    int wakeObservers = 0;
    int activationObservers = 0;

    void observeWake(std::function<void()> closure) override {
        if (closure)
            ++wakeObservers;
        onWake = std::move(closure);
    }
    void observeActivation(std::function<void()> closure) override {
        if (closure)
            ++activationObservers;
        onActivation = std::move(closure);
    }
};

// "soundSettings.open" is recorded at each start; `available` says whether one is installed.
class FakeSoundSettingsLauncher final : public SoundSettingsLauncher {
public:
    explicit FakeSoundSettingsLauncher(std::shared_ptr<CallLog> log)
        : m_log(std::move(log)) {}

    bool available = true;

    bool isAvailable() const override { return available; }
    bool open() override {
        m_log->add("soundSettings.open");
        return available;
    }

private:
    std::shared_ptr<CallLog> m_log;
};

} // namespace parlino::testing
