/*
 * Binds one overlay card to the controller. The constructor reads the controller's status, levels
 * and live text once, and signal handlers re-read them later; each handler emits its change signal
 * only when the derived value differs. The presentation properties are recomputed from m_status
 * through presentationFor on every read, while level heights, live text and elapsed text are
 * cached. A coroutine refreshes the elapsed text at each whole second after construction until the
 * destructor cancels m_alive. Fade opacity and offset are plain values that the panel writes.
 */
#include "ui/RecordingOverlayViewModel.h"

#include "common/Logging.h"
#include "common/MainThread.h"
#include "control/AppState.h"
#include "ui/RecordingOverlayRules.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace parlino {

using namespace std::chrono_literals;

// The lambda captures the metrics by value, built from the application font as it is at this call.
RecordingOverlayViewModel::TextWidth RecordingOverlayViewModel::liveLineFontWidth() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    return [metrics = QFontMetricsF(font)](const QString& text) {
        return metrics.horizontalAdvance(text);
    };
}

QString RecordingOverlayViewModel::lineOfLiveText(const QString& text) const {
    // Always measured against the fixed 348-pixel width (380 minus 16 on each side).
    return overlay::liveTextTail(text, m_liveLineWidthOf, overlay::liveTextWidth);
}

RecordingOverlayViewModel::RecordingOverlayViewModel(AppState& appState, Clock& clock,
                                                     TextWidth liveLineWidthOf, QObject* parent)
    : QObject(parent)
    , m_liveLineWidthOf(std::move(liveLineWidthOf))
    , m_appState(&appState)
    , m_clock(clock)
    , m_start(clock.now()) {
    connect(&appState, &AppState::statusChanged, this, &RecordingOverlayViewModel::readStatus);
    connect(&appState, &AppState::audioLevelsChanged, this, &RecordingOverlayViewModel::readLevels);
    connect(&appState, &AppState::liveTextChanged, this, &RecordingOverlayViewModel::readLiveText);
    // This is connected after readStatus on the same signal, and Qt calls slots in connection
    // order, so readLiveText already sees the new m_status.
    connect(&appState, &AppState::statusChanged, this, &RecordingOverlayViewModel::readLiveText);
    // The initial values are read directly so the card is right before any signal arrives. No
    // change signals are emitted here.
    m_status = appState.statusKind();
    m_levelBarHeights = overlay::levelBarHeights(appState.audioLevels());
    m_liveText = lineOfLiveText(appState.liveText());
    m_showsLiveText = overlay::showsLiveText(m_status, m_liveText);
    // The elapsed time counts from m_start, taken at construction, so the first text is 0:00
    // whatever the controller's state.
    m_elapsedText = overlay::elapsedTimeText(0ms);
    // Runs until its first sleep, then lives on the clock's timers until this object goes.
    tickEverySecond();
}

RecordingOverlayViewModel::~RecordingOverlayViewModel() {
    // Cancelling the token makes the tick loop's sleep report cancellation, and the loop returns
    // without touching this object.
    m_alive.cancel();
}

QString RecordingOverlayViewModel::iconName() const {
    // The return after the switch covers a value outside the enum.
    switch (overlay::presentationFor(m_status).icon) {
    case overlay::StatusIcon::microphone:
        return QStringLiteral("microphone");
    case overlay::StatusIcon::magnifier:
        return QStringLiteral("magnifier");
    case overlay::StatusIcon::sparkles:
        return QStringLiteral("sparkles");
    }
    return QStringLiteral("microphone");
}

QColor RecordingOverlayViewModel::accentColor() const {
    return overlay::presentationFor(m_status).accent;
}

QString RecordingOverlayViewModel::title() const {
    return overlay::presentationFor(m_status).title;
}

bool RecordingOverlayViewModel::showsTimerAndCancel() const {
    return overlay::presentationFor(m_status).accessory == overlay::HeaderAccessory::timerAndCancel;
}

bool RecordingOverlayViewModel::showsUseLocal() const {
    return overlay::presentationFor(m_status).accessory == overlay::HeaderAccessory::useLocal;
}

bool RecordingOverlayViewModel::showsLevelMeter() const {
    return overlay::presentationFor(m_status).showsLevelMeter;
}

QString RecordingOverlayViewModel::lowerText() const {
    return overlay::presentationFor(m_status).lowerText;
}

bool RecordingOverlayViewModel::iconPulses() const {
    return overlay::presentationFor(m_status).iconPulses;
}

bool RecordingOverlayViewModel::showsLiveText() const {
    return m_showsLiveText;
}

int RecordingOverlayViewModel::cardHeight() const {
    // 134 pixels with the live line and 112 without. liveTextChanged is also the notify signal for
    // this property and for cardRect.
    return overlay::cardHeight + (showsLiveText() ? overlay::liveTextLineHeight : 0);
}

QRect RecordingOverlayViewModel::cardRect() const {
    return overlay::cardRect(cardHeight());
}

void RecordingOverlayViewModel::setCardOpacity(double value) {
    // Exact comparison: writing the same value again emits nothing.
    if (value == m_cardOpacity)
        return;
    m_cardOpacity = value;
    Q_EMIT cardOpacityChanged();
}

void RecordingOverlayViewModel::setCardOffset(double value) {
    if (value == m_cardOffset)
        return;
    m_cardOffset = value;
    Q_EMIT cardOffsetChanged();
}

QString RecordingOverlayViewModel::cancelToolTip() const {
    return overlay::cancelToolTip();
}

QString RecordingOverlayViewModel::useLocalTitle() const {
    return overlay::useLocalTitle();
}

QString RecordingOverlayViewModel::useLocalToolTip() const {
    return overlay::useLocalToolTip();
}

void RecordingOverlayViewModel::cancelRecording() {
    qCInfo(lcAppState) << "Overlay: cancel pressed";
    // The lambda captures the QPointer, not this, so the task still checks that the controller
    // exists even if the card is gone when it runs.
    spawnOnMainThread([appState = m_appState]() -> QCoro::Task<> {
        if (appState)
            co_await appState->forceStop();
    });
}

void RecordingOverlayViewModel::useLocalText() {
    qCInfo(lcAppState) << "Overlay: Use Local pressed";
    // Once the controller is destroyed, the press does nothing.
    if (m_appState)
        m_appState->skipCurrentCloudPolish();
}

void RecordingOverlayViewModel::readStatus() {
    // Dereferenced without a check: this runs only from the controller's own signals, so the
    // controller exists while it runs.
    const AppStatus::Kind status = m_appState->statusKind();
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT presentationChanged();
}

void RecordingOverlayViewModel::readLevels() {
    const QList<double> heights = overlay::levelBarHeights(m_appState->audioLevels());
    // Derived heights are compared, not raw levels, so new levels that all fall under the 4-pixel
    // floor emit nothing.
    if (heights == m_levelBarHeights)
        return;
    m_levelBarHeights = heights;
    Q_EMIT levelBarHeightsChanged();
}

void RecordingOverlayViewModel::readLiveText() {
    // Also runs on status changes: whether the line shows depends on the status, which
    // readStatus has already taken.
    const QString text = lineOfLiveText(m_appState->liveText());
    // Decided on the trimmed line, so text made only of whitespace stays hidden.
    const bool shows = overlay::showsLiveText(m_status, text);
    // One signal covers both the text and whether it shows, because cardHeight and cardRect depend
    // on the latter.
    if (text == m_liveText && shows == m_showsLiveText)
        return;
    m_liveText = text;
    m_showsLiveText = shows;
    Q_EMIT liveTextChanged();
}

void RecordingOverlayViewModel::updateElapsedText() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - m_start);
    const QString text = overlay::elapsedTimeText(elapsed);
    // A tick that lands in the same second as the last update changes nothing and emits nothing.
    if (text == m_elapsedText)
        return;
    m_elapsedText = text;
    Q_EMIT elapsedTextChanged();
}

QCoro::Task<> RecordingOverlayViewModel::tickEverySecond() {
    const CancellationToken alive = m_alive.token();
    while (!alive.isCancelled()) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - m_start);
        // Wake at the next whole second after the start, so the text never lags a tick behind.
        const auto untilNextSecond = 1000ms - elapsed % 1000ms;
        // At 2300 ms elapsed, the loop sleeps 700 ms and wakes at 3000; at exactly 2000 ms it
        // sleeps a full second. The sleep takes the alive token, so a cancellation ends the wait
        // with a false result.
        if (!co_await m_clock.sleep(untilNextSecond, alive))
            co_return; // cancelled: this object is gone
        updateElapsedText();
    }
}

} // namespace parlino
