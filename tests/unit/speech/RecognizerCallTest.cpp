/*
 * Checks that callRecognizer runs a callable under a label and turns anything it throws into an
 * Error whose description names that label, while RecognitionCancelledError and ordinary return
 * values pass through unchanged. The exception cases are table-driven: each row of kEscapes pairs
 * a thrower with the description expected from it, and the row name becomes the test-name suffix.
 * joinSegmentTexts is checked at the end.
 */
#include "speech/whispercpp/RecognizerCall.h"
#include "speech/whispercpp/Transcript.h"

#include <gmock/gmock.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace parlino {
namespace {

// One row of the table: the test suffix, a callable that throws, and the description the resulting
// Error must carry.
struct Escape {
    const char* name;
    std::function<void()> thrower;
    const char* description;
};

// What the libraries throw, and what the caller sees instead.
const Escape kEscapes[] = {
    {"out_of_range", [] { throw std::out_of_range("map::at"); },
     "Speech recognition failed while transcribing (map::at)"},
    {"runtime_error", [] { throw std::runtime_error("failed to create ggml context"); },
     "Speech recognition failed while transcribing (failed to create ggml context)"},
    {"bad_alloc", [] { throw std::bad_alloc(); },
     "Not enough memory for speech recognition while transcribing"},
    {"not_an_exception", [] { throw 42; }, "Speech recognition failed while transcribing"},
};

class CallRecognizer : public ::testing::TestWithParam<Escape> {};

// Only Error is caught, so an exception of any other type escaping callRecognizer fails the test.
// FAIL catches the case where nothing was thrown at all. The table shows three forms: a std
// message goes in parentheses after the label, bad_alloc gets its own memory message, and a
// non-exception throw gets the label alone.
TEST_P(CallRecognizer, TurnsWhatEscapesTheLibraryIntoAnError) {
    try {
        callRecognizer("transcribing", [] { GetParam().thrower(); });
        FAIL() << "nothing thrown";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), QString::fromUtf8(GetParam().description));
    }
}

INSTANTIATE_TEST_SUITE_P(Exceptions, CallRecognizer, ::testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

// The callable's return type carries through, so both an int-returning thrower and a plain value
// work.
TEST(CallRecognizer, PassesOurOwnErrorsAndResultsThrough) {
    EXPECT_THROW(callRecognizer("transcribing", []() -> int { throw RecognitionCancelledError(); }),
                 RecognitionCancelledError);
    EXPECT_EQ(callRecognizer("transcribing", [] { return 7; }), 7);
}

// " Hello world." becomes "Hello world.", the whitespace-only "  " is dropped, and " How are\n"
// becomes "How are"; the parts are joined with single spaces. An empty list gives an empty string.
TEST(JoinSegmentTexts, TrimsEachSegmentAndSkipsEmptyOnes) {
    EXPECT_EQ(joinSegmentTexts({QStringLiteral(" Hello world."), QStringLiteral("  "),
                                QStringLiteral(" How are\n")}),
              QStringLiteral("Hello world. How are"));
    EXPECT_EQ(joinSegmentTexts({}), QString());
}

} // namespace
} // namespace parlino
