#pragma once

#include "control/GlobalShortcut.h"

namespace parlino::testing {

// A global shortcut without a keyboard: registration succeeds when `registrationSucceeds` says so,
// the flags are plain values, and a test fires the installed actions through `callbacks`.
class FakeGlobalShortcut final : public GlobalShortcut {
public:
    bool registrationSucceeds = true;
    int registerCalls = 0;
    Callbacks callbacks;

    void setCallbacks(Callbacks installed) override { callbacks = std::move(installed); }
    bool registerHotkey() override {
        ++registerCalls;
        m_registered = registrationSucceeds;
        return m_registered;
    }
    void unregister() override { m_registered = false; }
    bool isRegistered() const override { return m_registered; }
    void setRecording(bool recording) override { m_recording = recording; }
    bool isRecording() const override { return m_recording; }
    void setProcessing(bool processing) override { m_processing = processing; }
    bool isProcessing() const override { return m_processing; }

private:
    bool m_registered = false;
    bool m_recording = false;
    bool m_processing = false;
};

} // namespace parlino::testing
