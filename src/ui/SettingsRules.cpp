/*
 * Pure rules for the settings window: what the language picker offers and allows for a model, the
 * texts and switches of the paste-mode, update and model sections, the shortcut-capture hints, and
 * the window's fixed strings. Answers that depend on the model look it up through
 * AppSettings::modelInfo, and an unknown model id gives each function its empty or default answer.
 * The update rules take the updater's state as a name, compared against fixed names. Nothing here
 * keeps state.
 */
#include "ui/SettingsRules.h"

#include "control/AppSettings.h"
#include "control/KeyNames.h"

#include <QStringList>
#include <QUrl>

namespace parlino::settings {

using Kind = AppStatus::Kind;

namespace {

// Parakeet v2 locks the picker, and normalizedLanguage forces its language to en.
bool isEnglishOnlyTransducer(const std::optional<ModelInfo>& info) {
    return info && info->engine == EngineType::parakeet &&
           info->parakeetVersion == ParakeetModelVersion::v2;
}

// Any Parakeet model, either version. These get the writing-system wording and the
// acknowledgments.
bool isTransducer(const std::optional<ModelInfo>& info) {
    return info && info->engine == EngineType::parakeet;
}

} // namespace

std::vector<LanguageOption> languageOptionsFor(const QString& modelId) {
    const std::optional<ModelInfo> info = AppSettings::modelInfo(modelId);
    // An unknown model id offers the full supported list instead of a per-model list.
    if (!info)
        return AppSettings::supportedLanguages();
    return languages::languageOptions(*info);
}

bool isLanguagePickerDisabled(const QString& modelId) {
    return isEnglishOnlyTransducer(AppSettings::modelInfo(modelId));
}

QString languagePreferenceDescription(const QString& modelId, const QString& preferredLanguage) {
    const std::optional<ModelInfo> info = AppSettings::modelInfo(modelId);
    // An empty preferred language is treated as auto-detect throughout this function.
    const bool automatic = preferredLanguage.isEmpty();
    // The English-only check must come before the broader Parakeet check, or v2 would get the
    // writing-system wording.
    if (isEnglishOnlyTransducer(info))
        return QStringLiteral("Parakeet v2 is English-only.");
    if (isTransducer(info))
        return automatic ? QStringLiteral("Auto-detect allows every supported writing system. Very "
                                          "short phrases may be mistaken for another language.")
                         : QStringLiteral("Uses the selected language's writing system to prevent "
                                          "Cyrillic, Greek, or Latin-script drift.");
    return automatic ? QStringLiteral("The model will automatically detect the spoken language.")
                     : QStringLiteral("Forces the model to transcribe in the selected language.");
}

// Gives the language to store in place of current. nullopt means keep current: the model is
// unknown, or current is among its options. The result is en for the English-only model.
std::optional<QString> normalizedLanguage(const QString& modelId, const QString& current) {
    const std::optional<ModelInfo> info = AppSettings::modelInfo(modelId);
    if (!info)
        return std::nullopt;
    if (isEnglishOnlyTransducer(info))
        return QStringLiteral("en");
    for (const LanguageOption& option : languages::languageOptions(*info))
        if (option.code == current)
            return std::nullopt;
    // current is not among the model's options, so the result falls back to the empty code, which
    // the description above reads as automatic.
    return QString();
}

QString pasteModeTitle(PasteMode mode) {
    switch (mode) {
    case PasteMode::automatic:
        return QStringLiteral("Auto");
    case PasteMode::cmdV:
        return QStringLiteral("Always Paste (Ctrl+V)");
    case PasteMode::typeText:
        return QStringLiteral("Always Type Text");
    }
    // The returns after the switch cover a value outside the enum.
    return {};
}

QString pasteModeCaption(PasteMode mode) {
    switch (mode) {
    case PasteMode::automatic:
        return QStringLiteral("Detects remote desktop apps (TeamViewer, AnyDesk, etc.) and types "
                              "text through them. Pastes with Ctrl+V everywhere else, and with "
                              "Ctrl+Shift+V or Shift+Insert in terminals.");
    case PasteMode::cmdV:
        return QStringLiteral("Always pastes via Ctrl+V (Ctrl+Shift+V or Shift+Insert in "
                              "terminals). Fastest, but may not work through remote desktop "
                              "apps.");
    case PasteMode::typeText:
        return QStringLiteral(
            "Always types characters via keyboard events. Slower, but works everywhere.");
    }
    return {};
}

QString updateStatusLine(const QString& stateName, const QString& availableVersion,
                         const QString& failureMessage, const QString& serverHost, bool canCheck) {
    // A build that cannot check shows only this line, whatever the state.
    if (!canCheck)
        return QStringLiteral("This build of Parlino does not check for updates.");
    // State names are matched exactly. Any name not listed here falls through to the schedule text
    // below.
    if (stateName == QLatin1String("available"))
        return QStringLiteral("Version ") + availableVersion + QStringLiteral(" is available.");
    // The failure message is shown as given, with nothing added.
    if (stateName == QLatin1String("failed"))
        return failureMessage;
    if (stateName == QLatin1String("checking"))
        return QStringLiteral("Checking for updates...");
    if (stateName == QLatin1String("upToDate"))
        return QStringLiteral("Parlino is up to date.");
    // The manifest's address came from the environment alone.
    if (serverHost.isEmpty())
        return QStringLiteral("Parlino checks for updates once per day.");
    // When a host is known, it is named in the sentence.
    return QStringLiteral("Parlino checks ") + serverHost + QStringLiteral(" once per day.");
}

bool isUpdateToggleEnabled(bool canCheck) {
    return canCheck;
}

// Only the display changes: when checks are impossible the switch shows off, and the stored
// preference is not touched here.
bool showsUpdateToggleOn(bool automaticallyChecks, bool canCheck) {
    return automaticallyChecks && canCheck;
}

bool isCheckNowEnabled(const QString& stateName, bool canCheck) {
    // A second check cannot be started while one is running.
    return canCheck && stateName != QLatin1String("checking");
}

bool showsInstallUpdate(const QString& stateName) {
    return stateName == QLatin1String("available");
}

bool showsUpdateSpinner(const QString& stateName) {
    return stateName == QLatin1String("checking");
}

QString engineBadge(const QString& modelId) {
    const std::optional<ModelInfo> info = AppSettings::modelInfo(modelId);
    if (!info)
        return {};
    // Parakeet models are batch and every other engine is live. An unknown id gets an empty badge.
    return info->engine == EngineType::parakeet ? QStringLiteral("Batch") : QStringLiteral("Live");
}

QString modelModeCaption(const QString& modelId) {
    const std::optional<ModelInfo> info = AppSettings::modelInfo(modelId);
    if (!info)
        return {};
    return info->engine == EngineType::parakeet
               ? QStringLiteral("Batch mode: transcript appears after you stop recording.")
               : QStringLiteral("Live mode: words appear as you speak.");
}

bool showsAcknowledgments(const QString& modelId) {
    // Only Parakeet models show the acknowledgments text.
    return isTransducer(AppSettings::modelInfo(modelId));
}

ModelStatusButton modelStatusButtonFor(Kind status) {
    // needsModelDownload gets the tinted download button and error the plain one. Every other
    // status gets none.
    switch (status) {
    case Kind::needsModelDownload:
        return ModelStatusButton::downloadTinted;
    case Kind::error:
        return ModelStatusButton::downloadPlain;
    default:
        return ModelStatusButton::none;
    }
}

std::optional<QString> modelChoiceRefusal(bool isRecording) {
    // nullopt allows the change; otherwise the message explains the refusal.
    if (!isRecording)
        return std::nullopt;
    return QStringLiteral("The model cannot be changed while a recording is in progress. Finish "
                          "or cancel it first.");
}

QString modifierSymbols(std::uint64_t flags) {
    // The names come from modifierNameList in its order. An empty flag set gives an empty string.
    return modifierNameList(flags).join(QLatin1Char('+'));
}

CaptureHint captureHintFor(std::uint32_t heldModifiers, const std::optional<QString>& refusal) {
    // While any bit of this mask is held, the hint shows the held modifiers followed by "+...",
    // and it takes precedence over a refusal. The flag is true only in this case.
    if (heldModifiers & 0x1E0000u)
        return {modifierSymbols(heldModifiers) + QStringLiteral("+..."), true};
    // With no such modifier held, a pending refusal replaces the prompt.
    if (refusal)
        return {*refusal, false};
    return {QStringLiteral("Press a key or shortcut..."), false};
}

QString takenShortcutNotice(const QString& takenName) {
    // An empty name means no shortcut is taken, so no notice is shown.
    if (takenName.isEmpty())
        return {};
    // %1 is the taken shortcut and %2 is the request button's label, read from
    // text::requestKeyboardAccessButton so the two texts stay in step.
    return QStringLiteral("%1 is held by another application, so it does not start a recording. "
                          "Capture a new shortcut, or close that application and press %2.")
        .arg(takenName, text::requestKeyboardAccessButton());
}

QString takenShortcutReport(const QString& newName, const QString& keptName) {
    // Equal names give no report. Otherwise the report names the refused shortcut and the one that
    // stays.
    if (newName == keptName)
        return {};
    return QStringLiteral("%1 is held by another application. %2 stays the shortcut.")
        .arg(newName, keptName);
}

namespace text {
QString windowTitle() {
    return QStringLiteral("Parlino Settings");
}
QString subtitle() {
    return QStringLiteral("Transcribe on the go");
}
QString permissionsIntro() {
    return QStringLiteral("If the shortcut or recording stops working, try keyboard access again "
                          "or open the sound settings.");
}
QString keyboardAccessButton() {
    return QStringLiteral("Grant Keyboard Access");
}
QString soundSettingsButton() {
    return QStringLiteral("Sound Settings");
}
QString noMicrophoneWarning() {
    return QStringLiteral("No microphone detected. Connect a microphone to record.");
}
QString setupTip() {
    return QStringLiteral("Tip: first-time model setup can take longer because the model is "
                          "downloaded and checked before its first use.");
}
QString acknowledgmentsText() {
    return QStringLiteral("Speech recognition powered by NVIDIA Parakeet, licensed under "
                          "CC-BY-4.0. Model used unmodified.");
}
QString captureButton(bool capturing) {
    // The label follows the capture state, so one button both starts and cancels a capture.
    return capturing ? QStringLiteral("Cancel Capture") : QStringLiteral("Capture New Shortcut");
}
QString captureUnavailable() {
    return QStringLiteral("The keyboard could not be taken for the capture: another program holds "
                          "it, or the display is not reachable.");
}
QString captureDisabledWhileRecording() {
    return QStringLiteral("Finish the current recording to capture a new shortcut.");
}
QString shortcutBehavior() {
    return QStringLiteral("Shortcut behavior: press once to start recording, press again to "
                          "finish and paste.");
}
QString requestKeyboardAccessButton() {
    return QStringLiteral("Request Keyboard Access");
}
QString pauseMediaCaption() {
    // Players are paused over MPRIS, which most Linux media players and browsers speak.
    return QStringLiteral("Pauses media playback (Spotify, VLC, browsers and other MPRIS players) "
                          "when you start recording and resumes when you stop.");
}
} // namespace text

} // namespace parlino::settings
