/*
 * Runs cleanTranscript over raw text, with filler removal on or off, and compares the result
 * exactly. The rows cover removing <|...|> tokens, collapsing runs of spaces, trimming newlines,
 * dropping the space before punctuation, and removing "um" and "äh" only when the switch is on.
 */
#include "control/TranscriptCleanup.h"

#include <gtest/gtest.h>

namespace {

struct CleanupCase {
    const char* name;
    QString raw;
    bool removeFillers;
    QString cleaned;
};

class TranscriptCleanup : public ::testing::TestWithParam<CleanupCase> {};

TEST_P(TranscriptCleanup, CleansEveryTranscriptTheSameWay) {
    EXPECT_EQ(parlino::cleanTranscript(GetParam().raw, GetParam().removeFillers),
              GetParam().cleaned);
}

// The name generator reuses each row's name field, so every name must be unique and a valid test
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptCleanup,
    ::testing::Values(
        CleanupCase{"fillerRemoved", " um  hello ", true, "hello"},
        CleanupCase{"fillerKept", " um  hello ", false, "um hello"},
        CleanupCase{"tokensRemoved", "<|en|><|0.00|> Hello <|endoftext|>", true, "Hello"},
        CleanupCase{"onlyTokensAndFillers", "<|de|> äh ", true, ""},
        CleanupCase{"spacingAroundPunctuation", "Hello , world  .", true, "Hello, world."},
        CleanupCase{"newlinesTrimmed", "\n hello\n", false, "hello"},
        CleanupCase{"empty", "", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
