#include "control/PasteManager.h"

#include "common/BlockingCall.h"
#include "common/Logging.h"
#include "control/PasteTargets.h"

#include <QPointer>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <utility>

namespace parlino {
namespace {

// User-perceived characters: a surrogate pair or a base with its combining marks stays whole.
QStringList graphemeClusters(const QString& text) {
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

const char* keystrokeName(PasteKeystroke keystroke) {
    switch (keystroke) {
    case PasteKeystroke::ctrlV:
        return "Ctrl+V";
    case PasteKeystroke::ctrlShiftV:
        return "Ctrl+Shift+V";
    case PasteKeystroke::shiftInsert:
        return "Shift+Insert";
    }
    return "?";
}

} // namespace

PasteManager::PasteManager(DeliveryPlatform& platform, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_clock(clock) {
    m_typingThread.setMaxThreadCount(1);
}

PasteManager::~PasteManager() = default;

bool PasteManager::copyText(const QString& text) {
    if (text.isEmpty())
        return false;
    const bool copied = m_platform.setClipboardText(text);
    qCDebug(lcPaste, "Clipboard backed up (%ld chars)", long(graphemeClusters(text).size()));
    return copied;
}

QCoro::Task<> PasteManager::pasteText(QString text, PasteMode mode) {
    // Pressing the paste keystroke with nothing new on the clipboard would paste whatever was
    // there before.
    if (text.isEmpty())
        co_return;
    QPointer<PasteManager> self(this);
    auto turn = co_await m_deliveries.lock();
    if (!self)
        co_return;

    const std::optional<WindowClass> window = m_platform.focusedWindowClass();
    const PasteKeystroke keystroke = pasteKeystrokeFor(window);
    const std::optional<RemoteDesktopMatch> remoteDesktop =
        mode == PasteMode::automatic && window ? matchRemoteDesktop(*window) : std::nullopt;
    const bool typing = mode == PasteMode::typeText || remoteDesktop;
    // What the target receives. A terminal would run each line as a command: it gets one line.
    // Typed text gets one line too: a typed line break is Return, and the window typed into may
    // be a terminal that no window class reveals (a remote desktop's, or one of unknown name).
    // The clipboard keeps the text as it is, unless a terminal pastes from there.
    const QString delivered = typing || isTerminal(window) ? lineBreaksAsSpaces(text) : text;
    const bool terminalPastesClipboard = keystroke == PasteKeystroke::ctrlShiftV && !typing;
    copyText(terminalPastesClipboard ? delivered : text);
    if (remoteDesktop)
        logRemoteDesktop(*remoteDesktop);
    std::chrono::milliseconds minimumDelay{0};
    if (typing) {
        qCInfo(lcPaste, "Using type-text mode for paste");
        setTyping(true);
    } else {
        minimumDelay = window && needsClipboardSync(*window) ? pauseBeforePasteWithClipboardSync
                                                             : pauseBeforePaste;
        if (keystroke == PasteKeystroke::shiftInsert)
            m_platform.setPrimarySelectionText(delivered);
    }

    // The deadline counts from the start of this delivery, not from the call: a delivery that
    // queued behind another must not find its time used up.
    const auto start = m_clock.now();
    const bool released =
        co_await waitForModifierRelease(start, minimumDelay, start + longestModifierWait);
    if (!self)
        co_return;
    if (!released)
        qCWarning(lcPaste, "Paste hotkey modifiers remained held for 1s; delivering anyway");

    if (typing) {
        co_await typeCharacters(delivered);
        if (self)
            setTyping(false);
    } else if (simulatePaste(keystroke)) {
        co_await m_clock.sleep(clipboardHoldAfterPaste);
    }
}

bool PasteManager::stopTyping() {
    if (!m_isTyping)
        return false;
    m_typingStopRequested = true;
    return true;
}

void PasteManager::setTyping(bool typing) {
    m_typingStopRequested = false;
    if (std::exchange(m_isTyping, typing) != typing)
        Q_EMIT typingChanged(typing);
}

void PasteManager::logRemoteDesktop(const RemoteDesktopMatch& match) {
    if (match.prefix.isEmpty())
        qCDebug(lcPaste, "Frontmost app %s matched as remote desktop", qUtf8Printable(match.name));
    else
        qCDebug(lcPaste, "Frontmost app %s matched remote desktop prefix %s",
                qUtf8Printable(match.name), qUtf8Printable(match.prefix));
}

QCoro::Task<bool> PasteManager::waitForModifierRelease(Clock::TimePoint start,
                                                       std::chrono::milliseconds minimumDelay,
                                                       Clock::TimePoint deadline) {
    QPointer<PasteManager> self(this);
    for (;;) {
        const auto now = m_clock.now();
        if (now >= deadline)
            co_return false;
        const bool held = (m_platform.heldModifierFlags() & modifierMask) != 0;
        // A stopped typing sends nothing more: there is nothing left to wait for.
        if ((!held && now - start >= minimumDelay) || m_typingStopRequested)
            co_return true;
        // A cancelled or cut-short sleep only means polling sooner.
        co_await m_clock.sleep(pollInterval);
        if (!self)
            co_return false;
    }
}

QCoro::Task<> PasteManager::typeCharacters(QString text) {
    QPointer<PasteManager> self(this);
    DeliveryPlatform* platform = &m_platform;
    QThreadPool* worker = &m_typingThread;

    const bool ready = co_await runBlocking([platform] { return platform->beginTyping(); }, worker);
    if (!self)
        co_return;
    if (!ready) {
        qCWarning(lcPaste, "Failed to open the X display for typing");
        co_return;
    }

    const QStringList characters = graphemeClusters(text);
    qsizetype typedUnits = 0;
    for (qsizetype index = 0; index < characters.size(); ++index) {
        // A modifier held now would turn the character into a shortcut in the target (Ctrl+W,
        // Alt+F4): wait between characters until it is up, as before the first one.
        const auto now = m_clock.now();
        const bool released = co_await waitForModifierRelease(now, {}, now + longestModifierWait);
        if (!self)
            co_return;
        if (m_typingStopRequested) {
            qCInfo(lcPaste, "Typing stopped by Escape after %ld of %ld characters", long(index),
                   long(characters.size()));
            break;
        }
        if (!released) {
            qCWarning(lcPaste,
                      "Paste hotkey modifiers remained held for 1s; typing stopped after %ld of "
                      "%ld characters",
                      long(index), long(characters.size()));
            break;
        }
        const QString character = characters.at(index);
        const bool typed = co_await runBlocking(
            [platform, character] { return platform->typeCharacter(character); }, worker);
        if (!self)
            co_return;
        if (typed)
            typedUnits += character.size();
    }

    co_await runBlocking([platform] { platform->endTyping(); }, worker);
    if (!self)
        co_return;
    qCDebug(lcPaste, "Typed %ld characters via keyboard events", long(typedUnits));
}

bool PasteManager::simulatePaste(PasteKeystroke keystroke) {
    switch (m_platform.pressPasteKeystroke(keystroke)) {
    case KeyInjection::sent:
        qCDebug(lcPaste, "%s simulated", keystrokeName(keystroke));
        return true;
    case KeyInjection::unavailable:
        qCWarning(lcPaste, "Failed to open the X display — keyboard access may be missing");
        return false;
    case KeyInjection::noKey:
        qCWarning(lcPaste, "Failed to create X key events for %s simulation",
                  keystrokeName(keystroke));
        return false;
    }
    return false;
}

} // namespace parlino
