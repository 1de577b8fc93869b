#pragma once

#include "control/AppStatus.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

// What the tray panel shows, decided here so that the view only binds and lays out.
namespace parlino::panel {

// The panel's width; its height follows its content.
inline constexpr int panelWidth = 350;
// The gap between the tray icon (or the cursor) and the panel's nearest edge.
inline constexpr int anchorGap = 6;
// How long a copied history row keeps its check mark.
inline constexpr std::chrono::milliseconds copiedMarkDuration{1500};

// The colour of the status dot.
enum class StatusColor { yellow, green, red, sky, orange };
StatusColor statusColorFor(AppStatus::Kind status);
// The desktop's dark-scheme standard colours, and the brand's sky.
QColor colorOf(StatusColor color);

// The small activity indicator beside the status text: for the statuses in which something runs
// that the user waits for without a progress figure (loading, downloading, starting, polishing).
bool showsSpinner(AppStatus::Kind status);

// The progress line under the status text, shown only while downloading: a bar filled to the
// progress when there is one, else a bar that only says something is happening.
enum class ProgressLine { none, determinate, indeterminate };
ProgressLine progressLineFor(const AppStatus& status);

// The button under the status text. "Retry Model Load" is offered only for an error that a
// model load left: the transcription error of a stop is shown while the stop still counts as a
// recording (`isRecording` stays true until its clean-up, after the error's wait), and a retry
// then would unload a working model.
enum class ModelButton { none, downloadModel, retryModelLoad };
ModelButton modelButtonFor(AppStatus::Kind status, bool isRecording);
QString modelButtonTitle(ModelButton button);

// The card that asks the user to act, one at most, by status.
enum class AttentionCard { none, keyboardAccess, microphone, noInputDevice };
AttentionCard attentionCardFor(AppStatus::Kind status);

// The header's subtitle says "Listening" only while capture runs, not while a stop, a cancel or a
// timed status is shown.
// "Listening" for the whole dictation, its finishing and polishing included, as the logo stays
// active; the tagline otherwise.
QString headerSubtitle(bool isRecording);

// The outcome of the last "try keyboard access again" from the panel.
enum class KeyboardAccessAttempt { none, registered, shortcutTaken, unavailable };
// The keyboard-access card's message: its standing text, or why the last attempt failed. While
// another application holds the shortcut (`shortcutTaken`), the standing text says so.
QString keyboardAccessMessage(KeyboardAccessAttempt lastAttempt, bool shortcutTaken = false);

// The shortcut hint at the panel's foot: the shortcut's name on its plate, then what it does and
// that Escape cancels; while another application holds the shortcut, that instead, as a warning.
struct ShortcutHint {
    QString action;
    bool showsCancel = true;
    bool warns = false;
};
ShortcutHint shortcutHintFor(bool shortcutTaken);

// The history row's symbol: a check mark on the row copied last, else a copy symbol.
enum class HistorySymbol { copy, copied };
HistorySymbol historySymbolFor(std::optional<int> copiedIndex, int row);
// A divider follows every history row but the last.
bool showsDividerAfter(int row, int rowCount);

// Where the panel opens. `anchor` is the tray icon's geometry; without one (an empty rectangle:
// the tray host did not say) the panel opens at `cursor`. The panel opens below the anchor when
// the anchor lies in the upper half of `screenArea`, else above it, centred on it horizontally,
// and is then moved wholly into `screenArea` (its top-left corner wins when it cannot fit).
QRect panelGeometry(const QRect& anchor, QPoint cursor, QSize panelSize, const QRect& screenArea);

// The panel's fixed texts, with the desktop's words where the original names a macOS-only thing.
namespace text {
QString keyboardCardTitle();
QString keyboardCardButton();
QString microphoneCardTitle();
QString microphoneCardMessage();
QString soundSettingsButton();
QString noInputCardTitle();
QString noInputCardMessage();
QString retryButton();
QString recordingCardTitle();
QString forceStopButton();
QString historyHeading();
QString clearButton();
QString shortcutHintCancel();
QString settingsButton();
QString supportButton();
QString quitButton();
} // namespace text

} // namespace parlino::panel
