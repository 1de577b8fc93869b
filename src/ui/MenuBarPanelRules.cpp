/*
 * Maps the application status, and a few flags beside it, to what the tray panel shows: the status
 * dot's colour, the spinner, the progress line, the model button, the attention card, the messages
 * and the history symbols. It also computes where the panel opens and holds the panel's fixed
 * texts. Every function is free of state and depends only on its arguments, so the view model can
 * call them again on each property read.
 */
#include "ui/MenuBarPanelRules.h"

#include "ui/BrandPalette.h"

#include <algorithm>

namespace parlino::panel {

using Kind = AppStatus::Kind;

// Each Kind has its case, so the return after the switch is reached only for a value outside the
// enum.
StatusColor statusColorFor(Kind status) {
    switch (status) {
    case Kind::needsModelDownload:
    case Kind::loadingModel:
    case Kind::downloading:
    case Kind::starting:
        return StatusColor::yellow;
    case Kind::ready:
    case Kind::recovered:
        return StatusColor::green;
    case Kind::error:
    case Kind::needsAccessibility:
    case Kind::needsMicrophone:
    case Kind::noInputDevice:
        return StatusColor::red;
    case Kind::recording:
        return StatusColor::sky;
    case Kind::finishing:
    case Kind::refining:
    case Kind::cancelled:
    case Kind::noSpeech:
        return StatusColor::orange;
    }
    return StatusColor::red;
}

QColor colorOf(StatusColor color) {
    switch (color) {
    case StatusColor::yellow:
        return QColor(0xff, 0xd6, 0x0a);
    case StatusColor::green:
        return QColor(0x30, 0xd1, 0x58);
    case StatusColor::red:
        return QColor(0xff, 0x45, 0x3a);
    case StatusColor::sky:
        return BrandPalette::sky();
    case StatusColor::orange:
        return QColor(0xff, 0x9f, 0x0a);
    }
    return QColor(0xff, 0x45, 0x3a);
}

bool showsSpinner(Kind status) {
    return status == Kind::loadingModel || status == Kind::downloading ||
           status == Kind::starting || status == Kind::refining;
}

// A progress of zero or below counts as not known yet and gives the indeterminate bar; any value
// above zero gives a filled bar.
ProgressLine progressLineFor(const AppStatus& status) {
    if (status.kind() != Kind::downloading)
        return ProgressLine::none;
    return status.progress() > 0.0 ? ProgressLine::determinate : ProgressLine::indeterminate;
}

ModelButton modelButtonFor(Kind status, bool isRecording) {
    if (status == Kind::needsModelDownload)
        return ModelButton::downloadModel;
    // An error while isRecording is true gives no button at all, not a retry.
    if (status == Kind::error && !isRecording)
        return ModelButton::retryModelLoad;
    return ModelButton::none;
}

QString modelButtonTitle(ModelButton button) {
    switch (button) {
    case ModelButton::downloadModel:
        return QStringLiteral("Download Model");
    case ModelButton::retryModelLoad:
        return QStringLiteral("Retry Model Load");
    case ModelButton::none:
        break;
    }
    return {};
}

AttentionCard attentionCardFor(Kind status) {
    switch (status) {
    case Kind::needsAccessibility:
        return AttentionCard::keyboardAccess;
    case Kind::needsMicrophone:
        return AttentionCard::microphone;
    case Kind::noInputDevice:
        return AttentionCard::noInputDevice;
    default:
        return AttentionCard::none;
    }
}

QString headerSubtitle(bool isRecording) {
    return isRecording ? QStringLiteral("Listening") : QStringLiteral("Transcribe on the go");
}

QString keyboardAccessMessage(KeyboardAccessAttempt lastAttempt, bool shortcutTaken) {
    // A taken shortcut overrides no attempt or a successful one, but not an explicit failure:
    // registered with shortcutTaken true yields the "Another application holds this shortcut"
    // text, while unavailable keeps its own message.
    if (shortcutTaken && (lastAttempt == KeyboardAccessAttempt::none ||
                          lastAttempt == KeyboardAccessAttempt::registered))
        lastAttempt = KeyboardAccessAttempt::shortcutTaken;
    switch (lastAttempt) {
    case KeyboardAccessAttempt::shortcutTaken:
        return QStringLiteral(
            "Another application holds this shortcut. Choose another one in Settings.");
    case KeyboardAccessAttempt::unavailable:
        return QStringLiteral(
            "The keyboard could not be reached. Check the display and try again.");
    case KeyboardAccessAttempt::none:
    case KeyboardAccessAttempt::registered:
        break;
    }
    // The standing text, reached for none or registered when the shortcut is not taken.
    return QStringLiteral("Parlino needs keyboard access for its shortcut. Try again to grant it.");
}

ShortcutHint shortcutHintFor(bool shortcutTaken) {
    if (shortcutTaken)
        return {QStringLiteral("is held by another application"), false, true};
    return {QStringLiteral("again to paste"), true, false};
}

HistorySymbol historySymbolFor(std::optional<int> copiedIndex, int row) {
    // An empty optional never equals a row number, so with no copied index every row shows the
    // copy symbol.
    return copiedIndex == row ? HistorySymbol::copied : HistorySymbol::copy;
}

bool showsDividerAfter(int row, int rowCount) {
    // With rowCount 3, rows 0 and 1 get a divider and row 2 does not; a rowCount of 0 or 1 gives
    // none.
    return row >= 0 && row < rowCount - 1;
}

QRect panelGeometry(const QRect& anchor, QPoint cursor, QSize panelSize, const QRect& screenArea) {
    // A 1×1 rectangle at the cursor has its centre at the cursor itself, so the rest of the
    // function treats both cases alike.
    const QRect from = anchor.isEmpty() ? QRect(cursor, QSize(1, 1)) : anchor;
    // A smaller y lies higher on the screen, so an anchor above the screen's middle opens the
    // panel downwards.
    const bool below = from.center().y() < screenArea.center().y();
    QRect panel(QPoint(0, 0), panelSize);
    panel.moveLeft(from.center().x() - panelSize.width() / 2);
    // QRect's bottom is inclusive, hence the +1: an anchor at top 0 and 24 high has bottom 23, so
    // the panel's top lands at 30.
    if (below)
        panel.moveTop(from.bottom() + 1 + anchorGap);
    else
        panel.moveBottom(from.top() - 1 - anchorGap);
    // Into the screen: right and bottom edges first, so the top-left corner wins a tie.
    panel.moveRight(std::min(panel.right(), screenArea.right()));
    // Clamping right before left means a panel wider than the area ends up left-aligned with it: a
    // 350-wide panel centred at x 1900 on a 0…1919 area first spans 1725…2074, then moves to
    // 1570…1919.
    panel.moveBottom(std::min(panel.bottom(), screenArea.bottom()));
    panel.moveLeft(std::max(panel.left(), screenArea.left()));
    panel.moveTop(std::max(panel.top(), screenArea.top()));
    return panel;
}

namespace text {
QString keyboardCardTitle() {
    return QStringLiteral("Keyboard Access Needed");
}
QString keyboardCardButton() {
    return QStringLiteral("Get Keyboard Access");
}
QString microphoneCardTitle() {
    return QStringLiteral("Microphone Needed");
}
QString microphoneCardMessage() {
    return QStringLiteral("Allow microphone access so recording can start.");
}
QString soundSettingsButton() {
    return QStringLiteral("Open Sound Settings");
}
QString noInputCardTitle() {
    return QStringLiteral("No Microphone Found");
}
QString noInputCardMessage() {
    return QStringLiteral("Connect a microphone and try again.");
}
QString retryButton() {
    return QStringLiteral("Retry");
}
QString recordingCardTitle() {
    return QStringLiteral("Listening now");
}
QString forceStopButton() {
    return QStringLiteral("Force Stop");
}
QString historyHeading() {
    return QStringLiteral("Recent");
}
QString clearButton() {
    return QStringLiteral("Clear");
}
QString shortcutHintCancel() {
    return QStringLiteral("Esc cancels");
}
QString settingsButton() {
    return QStringLiteral("Settings");
}
QString supportButton() {
    return QStringLiteral("Support");
}
QString quitButton() {
    return QStringLiteral("Quit Parlino");
}
} // namespace text

} // namespace parlino::panel
