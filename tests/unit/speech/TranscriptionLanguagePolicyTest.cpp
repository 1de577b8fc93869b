/*
 * Checks that defaultPreferredCode takes a list of system language tags and returns, in lower
 * case, the language part of the first tag the model accepts, or "en" when none qualifies.
 */
#include "speech/text/TranscriptionLanguagePolicy.h"

#include <gmock/gmock.h>

#include <string>

namespace policy = parlino::TranscriptionLanguagePolicy;

namespace {

// One case: a tag list and the expected code.
struct PreferredCase {
    const char* name;
    QStringList languages;
    const char* expected;
};

class DefaultPreferredCode : public ::testing::TestWithParam<PreferredCase> {};

TEST_P(DefaultPreferredCode, IsTheFirstLanguageTheModelAccepts) {
    EXPECT_EQ(policy::defaultPreferredCode(GetParam().languages),
              QString::fromUtf8(GetParam().expected));
}

// {"pt-BR","de_AT","en-US"}: pt is rejected and de_AT yields "de" before en-US is reached.
// "_fr-CA" shows that both '_' and '-' split a tag and that an empty leading part is skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultPreferredCode,
    ::testing::Values(PreferredCase{"skipsUnsupported", {"pt-BR", "de_AT", "en-US"}, "de"},
                      PreferredCase{"noneSupported", {"zh-Hans-CN"}, "en"},
                      PreferredCase{"upperCase", {"EN-gb"}, "en"},
                      PreferredCase{"emptyList", {}, "en"},
                      PreferredCase{"emptyPartsDropped", {"", "--", "_fr-CA"}, "fr"},
                      PreferredCase{"bareCode", {"ja", "sl"}, "sl"},
                      // The system list on a POSIX locale.
                      PreferredCase{"posixLocale", {"C"}, "en"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
