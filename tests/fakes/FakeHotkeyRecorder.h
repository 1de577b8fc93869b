#pragma once

#include "control/HotkeyRecorder.h"

namespace parlino::testing {

// A shortcut recorder driven by the test: `canStart` decides whether a capture can take the
// keyboard; pressModifiers and pressKey report as the real recorder would (a key press ends the
// capture before its callback runs).
class FakeHotkeyRecorder final : public HotkeyRecorder {
public:
    bool startRecording() override {
        ++starts;
        recording = canStart;
        return canStart;
    }
    void stopRecording() override {
        ++stops;
        recording = false;
    }
    bool isRecording() const override { return recording; }

    void pressModifiers(std::uint32_t modifiers) {
        if (recording && onModifiersChanged)
            onModifiersChanged(modifiers);
    }
    void pressKey(int keyCode, std::uint32_t modifiers) {
        if (!recording)
            return;
        recording = false;
        if (onKeyRecorded)
            onKeyRecorded(keyCode, modifiers);
    }

    bool canStart = true;
    bool recording = false;
    int starts = 0;
    int stops = 0;
};

} // namespace parlino::testing
