#pragma once

#include <QString>

#include <optional>

namespace parlino::cloudpolish {

// What the processing-mode control and the AI Polish card show, from the controller's published
// state. Pure functions; the views hold no state of their own.

// The AI choice's title: "Polishing" while a polish runs, else "Quota reached" while the
// month's allowance is used up, else "AI Polish".
QString aiPolishTitle(bool isRunning, bool isQuotaReached);

// The Local choice is selected while polishing is off; the AI choice while it is on, the quota is
// not reached and AI Polish can run (with neither, no choice shows as selected).
bool isLocalSelected(bool cloudCleanupEnabled);
bool isAiPolishSelected(bool cloudCleanupEnabled, bool isQuotaReached, bool isAvailable);
// The AI choice and the card's switch cannot be used while the quota is reached or AI Polish
// cannot run at all.
bool isAiPolishDisabled(bool isQuotaReached, bool isAvailable);

// The symbol of the AI choice: "exclamationCircle" while the quota is reached, else "sparkles".
QString aiPolishSymbol(bool isQuotaReached);

// "Selected" or "Not selected".
QString accessibilityValue(bool isSelected);

// The card's "left" figure: none before any answer; "$2.50 of $5 left" (the allowance shown
// without decimals only when it is whole), "$2.50 left" when the service gave no allowance.
std::optional<QString> allowanceFigure(std::optional<double> remainingUSD,
                                       std::optional<double> allowanceUSD);

// Why AI Polish cannot run, in the user's words, or empty when it can (`reason` empty). Without a
// clean-up service in this build (`hasService` false) the line says only that AI Polish is not
// included: the build setting that is missing is for the log. Otherwise
// "AI Polish unavailable: <reason>".
QString unavailableLine(const QString& reason, bool hasService);
// The account key can be entered only where there is a service to send it to.
bool canEditAccountKey(bool hasKeyStore, bool hasService);

// The card's line about the stored account key.
enum class KeyState { none, stored, sessionOnly };
QString accountKeyLine(KeyState state);

} // namespace parlino::cloudpolish
