#pragma once

namespace parlino {

class AppState;

// The floating card shown while a dictation runs (timer, level meter, live text, its cancel and
// "Use Local" controls). The controller owns one and decides when it shows; the card only reads the
// controller's observable state and calls its public operations. It never takes keyboard focus,
// so a dictation's text lands in the application that had it.
//
// Main thread only. Calls out of order are ignored: show() while shown and hide() while hidden do
// nothing.
class RecordingOverlay {
public:
    virtual ~RecordingOverlay() = default;

    virtual void show(AppState& appState) = 0;
    virtual void hide() = 0;
};

} // namespace parlino
