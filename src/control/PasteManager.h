#pragma once

#include "common/AsyncMutex.h"
#include "common/Clock.h"
#include "control/DeliveryPlatform.h"
#include "control/PasteMode.h"
#include "control/VirtualKey.h"

#include <QObject>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>

namespace parlino {

struct RemoteDesktopMatch;

// Delivers a finished transcript into the focused application: it always puts the text on the
// clipboard first, then presses the paste keystroke or types the text as synthetic key events,
// once the user has let go of the modifier keys.
//
// Confined to the main thread. Deliveries never overlap: each starts when the previous one has
// finished, so two texts arrive whole and in order.
class PasteManager : public QObject {
    Q_OBJECT
public:
    // Modifier keys that must be up before a delivery (0x9E0000): Shift, Control, Option (Alt),
    // Command (Super) and Fn.
    static constexpr std::uint64_t modifierMask = EventFlag::Shift | EventFlag::Control |
                                                  EventFlag::Option | EventFlag::Command |
                                                  EventFlag::SecondaryFn;
    static constexpr std::chrono::milliseconds pollInterval{20};
    // The longest wait for the modifiers, from the start of a delivery.
    static constexpr std::chrono::milliseconds longestModifierWait{1000};
    static constexpr std::chrono::milliseconds pauseBeforePaste{40};
    static constexpr std::chrono::milliseconds pauseBeforePasteWithClipboardSync{250};
    // After a paste keystroke the target fetches the clipboard on its own time; a queued
    // delivery waits this long before it replaces the clipboard.
    static constexpr std::chrono::milliseconds clipboardHoldAfterPaste{500};

    // `platform` and `clock` must outlive the manager.
    explicit PasteManager(DeliveryPlatform& platform, Clock& clock = systemClock(),
                          QObject* parent = nullptr);
    ~PasteManager() override;

    // Puts `text` on the clipboard; true when the clipboard holds it. An empty text leaves the
    // clipboard alone and returns false.
    bool copyText(const QString& text);

    // Copies `text` to the clipboard, then pastes it (Ctrl+V, or the focused terminal's paste
    // keystroke) or types it, as `mode` and the focused window decide. Neither a terminal nor a
    // typed text ever receives a line break (it would press Enter): they get spaces in its place,
    // and so does the clipboard when a terminal pastes from there. Returns at its first wait;
    // the caller may drop the task, which finishes when the text has been delivered. An empty
    // text delivers nothing. Failures are logged, never reported.
    QCoro::Task<> pasteText(QString text, PasteMode mode);

    // Whether a delivery is typing now: from the moment it chose typing (while it waits for the
    // modifiers too) until its last character.
    bool isTyping() const { return m_isTyping; }
    // Stops the typing that runs (the user pressed Escape) before its next character; the rest of
    // that text is not typed. The clipboard keeps the whole text; deliveries queued behind it go
    // ahead as usual. False when nothing is being typed.
    bool stopTyping();

Q_SIGNALS:
    void typingChanged(bool typing);

private:
    static void logRemoteDesktop(const RemoteDesktopMatch& match);
    // Polls the modifiers every `pollInterval` until none of `modifierMask` is held and at least
    // `minimumDelay` has passed since `start`, or until a typing stop is requested. False when
    // `deadline` comes first (or the manager is destroyed meanwhile).
    QCoro::Task<bool> waitForModifierRelease(Clock::TimePoint start,
                                             std::chrono::milliseconds minimumDelay,
                                             Clock::TimePoint deadline);
    // Types grapheme cluster by grapheme cluster, waiting between two while a modifier is held.
    QCoro::Task<> typeCharacters(QString text);
    void setTyping(bool typing);
    bool simulatePaste(PasteKeystroke keystroke);

    DeliveryPlatform& m_platform;
    Clock& m_clock;
    AsyncMutex m_deliveries;
    bool m_isTyping = false;
    bool m_typingStopRequested = false;
    // Typing blocks for its pacing; it runs on this one worker thread.
    QThreadPool m_typingThread;
};

} // namespace parlino
