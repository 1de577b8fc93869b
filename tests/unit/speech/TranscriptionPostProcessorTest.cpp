/*
 * Tests the text clean-up steps in TranscriptionPostProcessor and the Whisper token pattern.
 * Filler removal is checked together with normalizeSpacing run on its output, so each filler row
 * records both the intermediate and the final text. The spacing cases check repairs around
 * punctuation, brackets and Unicode whitespace on their own. The token cases apply
 * whisperTokenPattern through QString::replace with an empty string.
 */
#include "speech/text/TranscriptionPostProcessor.h"

#include <gmock/gmock.h>

#include <string>

namespace cleanup = parlino::TranscriptionPostProcessor;

namespace {

// One filler case: the input, the text right after removeFillers, and the text after spacing
// repair.
struct FillerCase {
    const char* name;
    const char* input;
    const char* withoutFillers;
    const char* normalized; // normalizeSpacing of withoutFillers
};

class FillerRemoval : public ::testing::TestWithParam<FillerCase> {};

// The order matters: removeFillers leaves stray commas and double spaces, and the second
// expectation shows normalizeSpacing cleaning them up.
TEST_P(FillerRemoval, DropsWholeFillerWordsThenSpacingTidiesUp) {
    const FillerCase& c = GetParam();
    const QString withoutFillers = cleanup::removeFillers(QString::fromUtf8(c.input));
    EXPECT_EQ(withoutFillers, QString::fromUtf8(c.withoutFillers));
    EXPECT_EQ(cleanup::normalizeSpacing(withoutFillers), QString::fromUtf8(c.normalized));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillerRemoval,
    ::testing::Values(
        FillerCase{"sentence", "Um, so, uh, I think hmm we should go.",
                   ", so, , I think  we should go.", "so, I think we should go."},
        FillerCase{"fillerBeforeEllipsis", "Hmm... okay", "... okay", "okay"},
        FillerCase{"onlyAFiller", "um", "", ""},
        FillerCase{"hyphenSeparatesWords", "uh-huh, okay", "-huh, okay", "-huh, okay"},
        FillerCase{"fillerInBrackets", "We (um) agreed.", "We () agreed.", "We () agreed."},
        FillerCase{"fillerBetweenCommas", "I said, um, no.", "I said, , no.", "I said, no."},
        FillerCase{"wordsContainingFillers", "umbrella and drum", "umbrella and drum",
                   "umbrella and drum"},
        FillerCase{"caseIgnored", "UM Erm MHM ok", "   ok", "ok"},
        FillerCase{"diacriticsFolded", "Ëh, fine", ", fine", "fine"},
        FillerCase{"combiningMarkIsPartOfTheWord", "E\u0308h, fine", ", fine", "fine"},
        FillerCase{"foldsToANonFiller", "Ähm", "Ähm", "Ähm"},
        FillerCase{"foldsToAFiller", "Äh ja", " ja", "ja"},
        FillerCase{"digitsEndAWord", "um2 hm3", "2 3", "2 3"},
        FillerCase{"otherScripts", "ну um да", "ну  да", "ну да"},
        FillerCase{"emojiEndsAWord", "um👍 ok", "👍 ok", "👍 ok"}),
    [](const auto& info) { return std::string(info.param.name); });

// A named input and its expected output, shared by the spacing and token suites.
struct TextCase {
    const char* name;
    const char* input;
    const char* expected;
};

class SpacingRepair : public ::testing::TestWithParam<TextCase> {};

// normalizeSpacing is tested here on its own.
TEST_P(SpacingRepair, RepairsSpacesAroundPunctuationAndBrackets) {
    EXPECT_EQ(cleanup::normalizeSpacing(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

// Spaces before punctuation and just inside brackets are removed, and whitespace runs, Unicode
// spaces included, collapse to one space. Punctuation at the very start, or right after an opening
// bracket, is dropped: "?! Yes" becomes "Yes" and "(, a)" becomes "(a)".
INSTANTIATE_TEST_SUITE_P(
    Cases, SpacingRepair,
    ::testing::Values(TextCase{"spaceBeforePunctuationAndInsideBrackets",
                               "Hello , world ( test ) .", "Hello, world (test)."},
                      TextCase{"repeatedCommas", "So ,, then", "So, then"},
                      TextCase{"spaceBeforeEllipsis", "Well ... fine", "Well... fine"},
                      TextCase{"empty", "", ""},
                      TextCase{"whitespaceRunsAndEnds", " \t a\n\n b \r\n", "a b"},
                      TextCase{"unicodeSpaces", "a\u00A0\u2003b\u3000", "a b"},
                      TextCase{"squareAndCurlyBrackets", "x [ y ] { z }", "x [y] {z}"},
                      TextCase{"punctuationAfterOpeningBracket", "(, a)", "(a)"},
                      TextCase{"punctuationStandingAlone", "a ! b ?", "a! b?"},
                      TextCase{"leadingPunctuation", "?! Yes", "Yes"}),
    [](const auto& info) { return std::string(info.param.name); });

class WhisperTokens : public ::testing::TestWithParam<TextCase> {};

// Removal leaves neighbouring spaces alone, which is why "a <||> b" becomes "a  b".
TEST_P(WhisperTokens, AreRemovedWithoutTouchingTheText) {
    QString text = QString::fromUtf8(GetParam().input);
    text.replace(parlino::whisperTokenPattern(), QString());
    EXPECT_EQ(text, QString::fromUtf8(GetParam().expected));
}

// A token is <| … |> with no '|' inside, so "<|a|b|>" is not matched. Empty and non-ASCII contents
// are matched.
INSTANTIATE_TEST_SUITE_P(Cases, WhisperTokens,
                         ::testing::Values(TextCase{"languageTimestampAndEnd",
                                                    "<|en|>Hello<|0.00|> world<|endoftext|>",
                                                    "Hello world"},
                                           TextCase{"emptyToken", "a <||> b", "a  b"},
                                           TextCase{"barInsideIsNoToken", "<|a|b|>", "<|a|b|>"},
                                           TextCase{"nonAsciiToken", "<|ü|>Grüße", "Grüße"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
