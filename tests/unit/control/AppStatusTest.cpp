/*
 * Checks AppStatus as a value type. A parameterised table maps each constructed status to its
 * display line, and separate tests pin downloadPercent's truncation and clamping. Further tests
 * cover equality over kind and payload, and which accessor carries which payload. The table cases
 * are named by their label, so a failure names the status that broke.
 */
#include "control/AppStatus.h"

#include <gmock/gmock.h>

#include <limits>

using parlino::AppStatus;
using Kind = parlino::AppStatus::Kind;

namespace {

struct TextCase {
    const char* label;
    AppStatus status;
    QString text;
};

// Gives gtest a readable parameter name; without it a failing case would print as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

const QString model = QStringLiteral("Parakeet TDT v3");
// Non-finite and out-of-range progress values are fed to both the status text and downloadPercent
// below.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

class StatusText : public ::testing::TestWithParam<TextCase> {};

// Compares as std::string so a mismatch prints both lines in full.
TEST_P(StatusText, IsTheUserVisibleLine) {
    EXPECT_EQ(GetParam().status.displayText().toStdString(), GetParam().text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    EveryCase, StatusText,
    ::testing::Values(
        TextCase{"needsModelDownload", AppStatus::needsModelDownload(model),
                 "Ready to download Parakeet TDT v3"},
        TextCase{"loadingModel", AppStatus::loadingModel(model), "Finalizing Parakeet TDT v3..."},
        TextCase{"downloadingWithoutProgress", AppStatus::downloading(model, 0.0),
                 "Downloading Parakeet TDT v3..."},
        TextCase{"downloadingBelowOnePercent", AppStatus::downloading(model, 0.004),
                 "Downloading Parakeet TDT v3... 0%"},
        TextCase{"downloadingTruncates", AppStatus::downloading(model, 0.999),
                 "Downloading Parakeet TDT v3... 99%"},
        TextCase{"downloadingComplete", AppStatus::downloading(model, 1.0),
                 "Downloading Parakeet TDT v3... 100%"},
        TextCase{"downloadingWhoseProductIsBelowTheDecimal", AppStatus::downloading(model, 0.29),
                 "Downloading Parakeet TDT v3... 29%"},
        TextCase{"downloadingSimulatedFirstStep", AppStatus::downloading(model, 0.0484),
                 "Downloading Parakeet TDT v3... 4%"},
        TextCase{"downloadingNaN", AppStatus::downloading(model, nan),
                 "Downloading Parakeet TDT v3..."},
        TextCase{"downloadingInfinite", AppStatus::downloading(model, inf),
                 "Downloading Parakeet TDT v3..."},
        TextCase{"downloadingNegative", AppStatus::downloading(model, -0.5),
                 "Downloading Parakeet TDT v3..."},
        TextCase{"ready", AppStatus::ready(model), "Ready to transcribe"},
        TextCase{"readyWithoutModelName", AppStatus::ready({}), "Ready to transcribe"},
        TextCase{"error", AppStatus::error(QStringLiteral("Microphone is not available")),
                 "Error: Microphone is not available"},
        TextCase{"starting", AppStatus(), "Preparing Parlino..."},
        TextCase{"needsAccessibility", AppStatus::plain(Kind::needsAccessibility),
                 "Keyboard access is required"},
        TextCase{"needsMicrophone", AppStatus::plain(Kind::needsMicrophone),
                 "Microphone access is denied"},
        TextCase{"noInputDevice", AppStatus::plain(Kind::noInputDevice), "No microphone found"},
        TextCase{"recording", AppStatus::plain(Kind::recording), "Listening..."},
        TextCase{"finishing", AppStatus::plain(Kind::finishing), "Finalizing..."},
        TextCase{"refining", AppStatus::plain(Kind::refining), "Polishing..."},
        TextCase{"cancelled", AppStatus::plain(Kind::cancelled), "Recording cancelled"},
        TextCase{"noSpeech", AppStatus::plain(Kind::noSpeech), "No speech was detected"},
        TextCase{"recovered", AppStatus::plain(Kind::recovered),
                 QStringLiteral("Recovered your last recording ") + QChar(0x2014) +
                     QStringLiteral(" copied to clipboard")}),
    [](const auto& info) { return std::string(info.param.label); });

// Walks k from 0 through 100 and requires each k/100.0 to map back to k, which guards against the
// floating-point rounding shown above.
TEST(DownloadPercent, EveryHundredthShowsItsOwnNumber) {
    // Several of these (0.29, 0.57, 0.58 …) are a hair below k/100 once multiplied by 100.
    for (int k = 0; k <= 100; ++k)
        EXPECT_EQ(parlino::downloadPercent(k / 100.0), k) << k;
}

// These cases show the result truncates toward zero: 0.4299999 gives 42 and 0.99999999 gives 99.
// It also stays within 0 to 100: 1e300 clamps to 100, while NaN and -inf give 0.
TEST(DownloadPercent, TruncatesTowardZeroAndStaysInRange) {
    EXPECT_EQ(parlino::downloadPercent(0.0099), 0);
    EXPECT_EQ(parlino::downloadPercent(0.4299999), 42);
    EXPECT_EQ(parlino::downloadPercent(0.99999999), 99);
    EXPECT_EQ(parlino::downloadPercent(1e-300), 0);
    EXPECT_EQ(parlino::downloadPercent(1e300), 100);
    EXPECT_EQ(parlino::downloadPercent(nan), 0);
    EXPECT_EQ(parlino::downloadPercent(-inf), 0);
}

TEST(AppStatus, EqualityComparesCaseAndPayloads) {
    EXPECT_EQ(AppStatus::downloading(model, 0.5), AppStatus::downloading(model, 0.5));
    EXPECT_NE(AppStatus::downloading(model, 0.5), AppStatus::downloading(model, 0.6));
    EXPECT_NE(AppStatus::downloading(model, 0.5), AppStatus::downloading(QStringLiteral("x"), 0.5));
    EXPECT_NE(AppStatus::ready(model), AppStatus::needsModelDownload(model));
    // Two ready statuses display the same "Ready to transcribe" text, yet differ when one has an
    // empty name, so equality also checks the name payload.
    EXPECT_NE(AppStatus::ready(model), AppStatus::ready({}));
    EXPECT_EQ(AppStatus::plain(Kind::noSpeech), AppStatus::plain(Kind::noSpeech));
    // A default-constructed status is the starting kind.
    EXPECT_EQ(AppStatus(), AppStatus::plain(Kind::starting));
    // A non-finite progress is held as 0, so repeated reports compare equal.
    EXPECT_EQ(AppStatus::downloading(model, nan), AppStatus::downloading(model, 0.0));
}

// Each factory fills only its own payload and leaves the others empty: a downloading status has no
// message, and an error has no name.
TEST(AppStatus, PayloadsBelongToTheirCases) {
    const auto downloading = AppStatus::downloading(model, 0.25);
    EXPECT_EQ(downloading.name(), model);
    EXPECT_EQ(downloading.progress(), 0.25);
    EXPECT_TRUE(downloading.message().isEmpty());
    const auto error = AppStatus::error(QStringLiteral("boom"));
    EXPECT_EQ(error.message(), QStringLiteral("boom"));
    EXPECT_TRUE(error.name().isEmpty());
    // kindName returns the enumerator's identifier spelling, not the user-visible text.
    EXPECT_EQ(AppStatus::kindName(Kind::noInputDevice), QStringLiteral("noInputDevice"));
    EXPECT_EQ(AppStatus::kindName(Kind::recovered), QStringLiteral("recovered"));
}

} // namespace
