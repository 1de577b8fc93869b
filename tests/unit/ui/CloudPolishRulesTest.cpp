// What the processing-mode control and the AI Polish card show for each controller state.

#include "ui/CloudPolishRules.h"

#include <gmock/gmock.h>

#include <optional>

using namespace parlino::cloudpolish;

namespace {

// The first four flags are inputs and the rest are expected results; each rule function takes only
// the inputs it needs.
struct ChoiceCase {
    bool enabled, quotaReached, available, running;
    bool localSelected, aiSelected, aiDisabled;
    const char* title;
    const char* symbol;
};

// The table implies these rules: local is selected exactly when the setting is off. AI Polish is
// selected only when it is enabled, the quota is not reached and the service is available. It is
// disabled when the quota is reached or the service is unavailable. The title is "Polishing"
// whenever a polish runs, otherwise "Quota reached" when the quota is reached. The symbol depends
// on the quota alone.
TEST(CloudPolishRules, TheChoicesFollowTheSettingTheQuotaAndTheAvailability) {
    const ChoiceCase cases[] = {
        {false, false, true, false, true, false, false, "AI Polish", "sparkles"},
        {true, false, true, false, false, true, false, "AI Polish", "sparkles"},
        {true, false, true, true, false, true, false, "Polishing", "sparkles"},
        // Quota reached: neither choice selected while the setting is still on.
        {true, true, true, false, false, false, true, "Quota reached", "exclamationCircle"},
        {false, true, true, false, true, false, true, "Quota reached", "exclamationCircle"},
        // A polish still running shows its spinner title even with the quota reached.
        {false, true, true, true, true, false, true, "Polishing", "exclamationCircle"},
        // No key or no service: AI Polish never shows as on.
        {true, false, false, false, false, false, true, "AI Polish", "sparkles"},
        {false, false, false, false, true, false, true, "AI Polish", "sparkles"},
    };
    for (const auto& c : cases) {
        // The rows have no names, so the trace lists their inputs to identify a failing row.
        SCOPED_TRACE(::testing::Message()
                     << "enabled " << c.enabled << " quota " << c.quotaReached << " available "
                     << c.available << " running " << c.running);
        EXPECT_EQ(isLocalSelected(c.enabled), c.localSelected);
        EXPECT_EQ(isAiPolishSelected(c.enabled, c.quotaReached, c.available), c.aiSelected);
        EXPECT_EQ(isAiPolishDisabled(c.quotaReached, c.available), c.aiDisabled);
        EXPECT_EQ(aiPolishTitle(c.running, c.quotaReached), QString::fromUtf8(c.title));
        EXPECT_EQ(aiPolishSymbol(c.quotaReached), QString::fromUtf8(c.symbol));
    }
}

TEST(CloudPolishRules, AccessibilityValuesNameTheSelection) {
    EXPECT_EQ(accessibilityValue(true), QStringLiteral("Selected"));
    EXPECT_EQ(accessibilityValue(false), QStringLiteral("Not selected"));
}

// Remaining and allowance in dollars, either possibly absent, and the expected text, which is
// absent when nothing should be shown.
struct FigureCase {
    std::optional<double> remaining, allowance;
    std::optional<QString> shown;
};

// Without a remaining amount there is no figure at all. The remaining amount always shows two
// decimals, rounded to the cent (4.999 becomes "$5.00"). The allowance drops ".00" when it rounds
// to whole dollars (4.999 becomes "$5") but keeps cents otherwise ("$2.50"). Without an allowance
// only "… left" is shown.
TEST(CloudPolishRules, TheAllowanceFigureNeverRoundsAwayCents) {
    const FigureCase cases[] = {
        {std::nullopt, 5.0, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {4.5, 5.0, QStringLiteral("$4.50 of $5 left")},
        {0.0, 5.0, QStringLiteral("$0.00 of $5 left")},
        {1.234, 10.0, QStringLiteral("$1.23 of $10 left")},
        {1.0, 2.5, QStringLiteral("$1.00 of $2.50 left")},
        {2.5, 2.5, QStringLiteral("$2.50 of $2.50 left")},
        {4.999, 5.0, QStringLiteral("$5.00 of $5 left")},
        {3.0, 4.999, QStringLiteral("$3.00 of $5 left")},
        {3.25, std::nullopt, QStringLiteral("$3.25 left")},
    };
    for (const auto& c : cases) {
        // The -99 only stands in for an absent value in the trace text.
        SCOPED_TRACE(::testing::Message()
                     << c.remaining.value_or(-99) << " of " << c.allowance.value_or(-99));
        EXPECT_EQ(allowanceFigure(c.remaining, c.allowance), c.shown);
    }
}

// A build without the clean-up service says so in a user's words, and asks for no key.
TEST(CloudPolishRules, TheUnavailableLineNamesWhatIsMissingInTheUsersWords) {
    const QString noService = QStringLiteral("This build of Parlino has no AI Polish service "
                                             "address.");
    struct Case {
        const char* what;
        QString reason;
        bool hasService;
        QString line;
    };
    // With the service, an empty reason gives an empty line and any other reason is prefixed with
    // "AI Polish unavailable: ". Without the service, the line is a fixed sentence whatever the
    // reason says.
    const Case cases[] = {
        {"available", {}, true, {}},
        {"no key", QStringLiteral("No account key is stored."), true,
         QStringLiteral("AI Polish unavailable: No account key is stored.")},
        {"no service", noService, false,
         QStringLiteral("AI Polish is not included in this version of Parlino. Your dictation "
                        "stays on this computer.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unavailableLine(c.reason, c.hasService), c.line);
    }
    // Editing the key is allowed only when both flags are true.
    EXPECT_TRUE(canEditAccountKey(true, true));
    EXPECT_FALSE(canEditAccountKey(true, false));
    EXPECT_FALSE(canEditAccountKey(false, true));
}

} // namespace
