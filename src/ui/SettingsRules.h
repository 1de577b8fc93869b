#pragma once

#include "control/AppStatus.h"
#include "control/LanguageTables.h"
#include "control/PasteMode.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What the settings window shows, decided here so that its views only bind and lay out.
namespace parlino::settings {

// The content's fixed size, in pixels.
inline constexpr int contentWidth = 560;
inline constexpr int contentHeight = 520;

// --- General tab: language ---

// The languages offered for the model `modelId`: the 25 of the multilingual transducer model,
// English alone for the English-only one, the 51 of the Whisper models otherwise (also for an id
// the catalogue does not know).
std::vector<LanguageOption> languageOptionsFor(const QString& modelId);
// The language picker is greyed out only for the English-only transducer model.
bool isLanguagePickerDisabled(const QString& modelId);
// The caption under the language picker; an empty `preferredLanguage` means automatic detection.
QString languagePreferenceDescription(const QString& modelId, const QString& preferredLanguage);
// The language to store so that it suits `modelId`, or nothing when `current` already suits it.
// The English-only model always gets "en" (stored again even when it already is "en"); another
// model keeps a language it offers and otherwise falls back to automatic detection (the empty
// code); an unknown id changes nothing.
std::optional<QString> normalizedLanguage(const QString& modelId, const QString& current);

// --- General tab: paste method ---

QString pasteModeTitle(PasteMode mode);
QString pasteModeCaption(PasteMode mode);

// --- General tab: updates ---

// The update status line by the checker's state name ("available", "failed", "idle", "checking",
// "upToDate"). `serverHost` names the default release-manifest server in the idle sentence.
// Without a manifest address (`canCheck` false) the line says that this build does not check.
QString updateStatusLine(const QString& stateName, const QString& availableVersion,
                         const QString& failureMessage, const QString& serverHost, bool canCheck);
// Without a manifest address the toggle shows off and, like "Check Now", cannot be used.
bool isUpdateToggleEnabled(bool canCheck);
bool showsUpdateToggleOn(bool automaticallyChecks, bool canCheck);
bool isCheckNowEnabled(const QString& stateName, bool canCheck);
bool showsInstallUpdate(const QString& stateName);
bool showsUpdateSpinner(const QString& stateName);

// --- Model tab ---

// "Batch" for transducer models, "Live" for Whisper models; empty for an unknown id.
QString engineBadge(const QString& modelId);
// The mode caption under the model picker; empty for an unknown id (then nothing shows).
QString modelModeCaption(const QString& modelId);
// The acknowledgments card shows only for a transducer model of the catalogue.
bool showsAcknowledgments(const QString& modelId);

// The status card's button. Both forms download what is missing and load the selected model.
enum class ModelStatusButton { none, downloadTinted, downloadPlain };
ModelStatusButton modelStatusButtonFor(AppStatus::Kind status);

// Why a model cannot be chosen now: while a recording or its stop runs the recording keeps its
// model and a choice is refused; nothing otherwise.
std::optional<QString> modelChoiceRefusal(bool isRecording);

// --- Shortcut tab ---

// The names of the modifier bits set in `flags` (CoreGraphics event flags), in the order Ctrl,
// Alt, Shift, Super, joined by "+"; other bits are ignored; no modifier gives the empty text.
QString modifierSymbols(std::uint64_t flags);

// The capture hint while a capture runs: the held modifiers followed by "+..." in sky, or, with
// none held, the invitation to press a key in red. A refusal of the last key pressed replaces
// the invitation until a modifier is held again.
struct CaptureHint {
    QString text;
    bool emphasised = false; // sky, bold: modifiers are held; else red
};
CaptureHint captureHintFor(std::uint32_t heldModifiers, const std::optional<QString>& refusal);

// The line under the plate while another application holds the stored shortcut (`takenName`,
// empty when none does): what happens and what to do about it; empty when nothing is taken.
QString takenShortcutNotice(const QString& takenName);
// The report after a new shortcut (captured, or the default by "Reset to Default") turned out to
// be held by another application and `keptName` stayed the shortcut; empty when they are the same
// shortcut (the notice under the plate already says it).
QString takenShortcutReport(const QString& newName, const QString& keptName);

// The default shortcut "Reset to Default" stores: Alt (Option) + Space.
inline constexpr int defaultHotkeyKeyCode = 49;
inline constexpr std::uint32_t defaultHotkeyModifiers = 0x80000;

// The settings window's fixed texts, with the desktop's words where the original names a
// macOS-only thing.
namespace text {
QString windowTitle();
QString subtitle();
QString permissionsIntro();
QString keyboardAccessButton();
QString soundSettingsButton();
QString noMicrophoneWarning();
QString setupTip();
QString acknowledgmentsText();
QString captureButton(bool capturing);
QString captureUnavailable();
QString captureDisabledWhileRecording();
QString shortcutBehavior();
QString requestKeyboardAccessButton();
QString pauseMediaCaption();
} // namespace text

} // namespace parlino::settings
