#include "speech/batch/ParakeetSamples.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

namespace parlino {
namespace {

using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::Pointwise;

std::vector<float> padded(std::vector<float> samples) {
    samples.resize(samples.size() + kParakeetEndPaddingSamples, 0.0f);
    return samples;
}

struct GainCase {
    const char* name;
    std::vector<float> input;
    float maxAmp;
    float gain;
    std::vector<float> expected; // before the padding
};

class PrepareParakeetSamples : public ::testing::TestWithParam<GainCase> {};

// Both forms alike: into a new array, and in the recording's own array (which has room for the
// padding, as the recorder hands it over, so it is not moved); the captured samples come back
// from the prepared ones to within a rounding step.
TEST_P(PrepareParakeetSamples, RaisesQuietRecordingsAndPads) {
    const GainCase& c = GetParam();
    const PreparedParakeetSamples prepared = prepareParakeetSamples(c.input);
    EXPECT_FLOAT_EQ(prepared.maxAmp, c.maxAmp);
    EXPECT_FLOAT_EQ(prepared.gain, c.gain);
    EXPECT_THAT(prepared.samples, Pointwise(FloatNear(1e-6f), padded(c.expected)));

    std::vector<float> recording = c.input;
    recording.reserve(recording.size() + kParakeetEndPaddingSamples);
    const float* const storage = recording.data();
    PreparedParakeetSamples inPlace = prepareParakeetSamples(std::move(recording));
    EXPECT_EQ(inPlace.samples, prepared.samples);
    EXPECT_EQ(inPlace.gain, prepared.gain);
    EXPECT_EQ(inPlace.samples.data(), storage);
    EXPECT_THAT(unprepareParakeetSamples(std::move(inPlace)), Pointwise(FloatNear(1e-7f), c.input));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareParakeetSamples,
    ::testing::Values(
        // 0.55 / 0.11 = 5: every sample multiplied by 5.
        GainCase{"peak011", {0.11f, -0.05f, 0.02f}, 0.11f, 5.0f, {0.55f, -0.25f, 0.1f}},
        // 0.55 / 0.05 = 11 is capped at 6.
        GainCase{"peak005CappedAt6", {-0.05f, 0.01f}, 0.05f, 6.0f, {-0.3f, 0.06f}},
        // A loud recording: gain 1, samples untouched.
        GainCase{"peak08Untouched", {0.8f, -0.3f, 0.123456f}, 0.8f, 1.0f, {0.8f, -0.3f, 0.123456f}},
        // Above the target but below 1: the gain is raised to 1, not below.
        GainCase{"peakAboveTarget", {-0.6f, 0.2f}, 0.6f, 1.0f, {-0.6f, 0.2f}},
        GainCase{"zeros", {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f, {0.0f, 0.0f, 0.0f}},
        GainCase{"empty", {}, 0.0f, 1.0f, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct HintCase {
    const char* name;
    std::optional<QString> preferred;
    std::optional<QString> hint;
};

class ParakeetLanguageHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(ParakeetLanguageHint, IsAHintCodeOrNone) {
    EXPECT_EQ(parakeetLanguageHint(GetParam().preferred), GetParam().hint);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParakeetLanguageHint,
    ::testing::Values(HintCase{"upperCaseWithSpaces", QStringLiteral(" DE \n"),
                               QStringLiteral("de")},
                      HintCase{"plainCode", QStringLiteral("sl"), QStringLiteral("sl")},
                      HintCase{"notAmongTheCodes", QStringLiteral("pt"), std::nullopt},
                      HintCase{"none", std::nullopt, std::nullopt},
                      HintCase{"empty", QString(), std::nullopt},
                      HintCase{"regionNotStripped", QStringLiteral("de-AT"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace parlino
