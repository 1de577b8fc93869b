/*
 * Pure helpers that turn AI Polish state flags and dollar amounts into the strings and booleans
 * the views show. Only the dollar formatting carries real logic: it rounds to cents to decide
 * whether an amount is whole.
 */
#include "ui/CloudPolishRules.h"

#include <cmath>

namespace parlino::cloudpolish {
namespace {

// A dollar amount: two decimals, or none when `wholeWithoutDecimals` and the amount is whole in
// cents.
QString dollars(double amount, bool wholeWithoutDecimals) {
    // 4.999 rounds to 500 cents, which is whole and prints "$5"; 2.5 gives 250 cents, which is not
    // whole and prints "$2.50".
    const double cents = std::round(amount * 100.0);
    if (wholeWithoutDecimals && std::fmod(cents, 100.0) == 0.0)
        return QStringLiteral("$%1").arg(cents / 100.0, 0, 'f', 0);
    // The non-whole form formats the amount itself to two decimals, not the rounded cents.
    return QStringLiteral("$%1").arg(amount, 0, 'f', 2);
}

} // namespace

QString aiPolishTitle(bool isRunning, bool isQuotaReached) {
    // A running polish takes precedence over a reached quota in the title.
    if (isRunning)
        return QStringLiteral("Polishing");
    if (isQuotaReached)
        return QStringLiteral("Quota reached");
    return QStringLiteral("AI Polish");
}

bool isLocalSelected(bool cloudCleanupEnabled) {
    return !cloudCleanupEnabled;
}

bool isAiPolishSelected(bool cloudCleanupEnabled, bool isQuotaReached, bool isAvailable) {
    return cloudCleanupEnabled && !isQuotaReached && isAvailable;
}

bool isAiPolishDisabled(bool isQuotaReached, bool isAvailable) {
    return isQuotaReached || !isAvailable;
}

QString aiPolishSymbol(bool isQuotaReached) {
    return isQuotaReached ? QStringLiteral("exclamationCircle") : QStringLiteral("sparkles");
}

QString accessibilityValue(bool isSelected) {
    return isSelected ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

std::optional<QString> allowanceFigure(std::optional<double> remainingUSD,
                                       std::optional<double> allowanceUSD) {
    // A missing, NaN or infinite remainder gives no figure at all.
    if (!remainingUSD || !std::isfinite(*remainingUSD))
        return std::nullopt;
    const QString remaining = dollars(*remainingUSD, false);
    if (!allowanceUSD || !std::isfinite(*allowanceUSD))
        return QStringLiteral("%1 left").arg(remaining);
    // Remaining 2.5 with allowance 5 gives "$2.50 of $5 left".
    return QStringLiteral("%1 of %2 left").arg(remaining, dollars(*allowanceUSD, true));
}

QString unavailableLine(const QString& reason, bool hasService) {
    // An empty reason means AI Polish can run; hasService is not consulted then.
    if (reason.isEmpty())
        return {};
    if (!hasService)
        return QStringLiteral("AI Polish is not included in this version of Parlino. Your "
                              "dictation stays on this computer.");
    return QStringLiteral("AI Polish unavailable: %1").arg(reason);
}

bool canEditAccountKey(bool hasKeyStore, bool hasService) {
    return hasKeyStore && hasService;
}

QString accountKeyLine(KeyState state) {
    switch (state) {
    case KeyState::none:
        return QStringLiteral("Paste the account key of your AI Polish plan.");
    case KeyState::stored:
        return QStringLiteral("An account key is stored in the keyring.");
    case KeyState::sessionOnly:
        return QStringLiteral("An account key is kept for this session only: no keyring (Secret "
                              "Service) is running.");
    }
    // Reached only for a value outside the enum's three named states.
    return {};
}

} // namespace parlino::cloudpolish
