// The clean-up client's pure rules: Server-Timing parsing, the timing summary, the configuration
// of the service and the treatment of server texts.
#include "cloud/CloudCleanupTiming.h"
#include "cloud/CloudServiceConfig.h"
#include "cloud/ServerText.h"
#include "common/ServiceAddress.h"

#include <gmock/gmock.h>

#include <map>
#include <string>

using namespace parlino;

namespace {

// Converts the QMap into a std::map, so EXPECT_EQ can compare it with the expected value and print
// it.
std::map<std::string, double> parsed(const char* header) {
    std::map<std::string, double> result;
    const QMap<QString, double> metrics = parseServerTiming(QByteArray(header));
    for (auto it = metrics.begin(); it != metrics.end(); ++it)
        result[it.key().toStdString()] = it.value();
    return result;
}

struct TimingCase {
    const char* header;
    std::map<std::string, double> expected;
};

class ServerTimingParsing : public ::testing::TestWithParam<TimingCase> {};

TEST_P(ServerTimingParsing, KeepsOnlyWholeFiniteNonNegativeDurations) {
    // The header is streamed so that a failure names its case.
    EXPECT_EQ(parsed(GetParam().header), GetParam().expected) << GetParam().header;
}

// In " total ; dur=5 ,, ;; , reservation;dur=.5", the spaces around tokens are ignored, empty
// metrics and parameters are skipped, and ".5" reads as 0.5. In "total;dur= 12", by contrast, the
// space belongs to the value, so the value is rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerTimingParsing,
    ::testing::Values(TimingCase{"", {}}, TimingCase{"total;dur=12.5", {{"total", 12.5}}},
                      // names are lower-cased and the later metric of a name wins
                      TimingCase{"Total;dur=100, total;dur=120", {{"total", 120}}},
                      // a description before the duration; parameter names in capitals
                      TimingCase{"provider;desc=\"model call\";dur=80", {{"provider", 80}}},
                      TimingCase{"license;DUR=3", {{"license", 3}}},
                      // within one metric the last parsable duration wins
                      TimingCase{"total;dur=1;dur=2;dur=x", {{"total", 2}}},
                      TimingCase{" total ; dur=5 ,, ;; , reservation;dur=.5",
                                 {{"reservation", 0.5}, {"total", 5}}},
                      TimingCase{"total;dur=1e2", {{"total", 100}}},
                      // not finite, negative or not a whole decimal number: nothing stored
                      TimingCase{"total;dur=abc", {}}, TimingCase{"total;dur=-1", {}},
                      TimingCase{"total;dur=inf", {}}, TimingCase{"total;dur=nan", {}},
                      TimingCase{"total;dur=1e999", {}}, TimingCase{"total;dur=12ms", {}},
                      TimingCase{"total;dur=0x10", {}}, TimingCase{"total;dur= 12", {}},
                      TimingCase{"total;dur=", {}}, TimingCase{"total", {}},
                      TimingCase{"total;desc=12", {}},
                      // a bad duration does not erase an earlier good one
                      TimingCase{"total;dur=7, total;dur=-3", {{"total", 7}}}));

TEST(CloudCleanupTimingSummary, NamesEveryFieldInOrderWithUnknownForAbsentValues) {
    CloudCleanupTiming timing;
    timing.roundTripMilliseconds = 12.345;
    // 12.345 is printed with two decimals as 12.35; every value that is not set prints as unknown.
    EXPECT_EQ(timing.logSummary().toStdString(),
              "roundTripMs=12.35 serverMs=unknown licenseMs=unknown reservationMs=unknown "
              "providerMs=unknown settlementMs=unknown clientOverheadMs=unknown");

    // The round trip of 250 minus the server's total of 200 gives a client overhead of 50.00.
    timing = CloudCleanupTiming::from(
        250, "total;dur=200, license;dur=1.5, reservation;dur=2, provider;dur=190, "
             "settlement;dur=3.25");
    EXPECT_EQ(timing.logSummary().toStdString(),
              "roundTripMs=250.00 serverMs=200.00 licenseMs=1.50 reservationMs=2.00 "
              "providerMs=190.00 settlementMs=3.25 clientOverheadMs=50.00");
}

TEST(CloudCleanupTimingSummary, OverheadIsZeroWhenTheServerReportsMoreThanTheRoundTrip) {
    // 90 - 120 would be -30 ms; the overhead is held at 0.
    const CloudCleanupTiming timing = CloudCleanupTiming::from(90, "total;dur=120");
    EXPECT_THAT(timing.logSummary().toStdString(), ::testing::EndsWith("clientOverheadMs=0.00"));
}

struct ConfigCase {
    const char* base;
    const char* key;
    CloudServiceConfig::Availability availability;
    // Empty whenever the configuration is not available.
    const char* endpoint;
};

class CloudServiceConfigResolution : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(CloudServiceConfigResolution, NeedsASecureAddressAndAWellFormedKey) {
    const ConfigCase& c = GetParam();
    const CloudServiceConfig config =
        CloudServiceConfig::resolve(QString::fromUtf8(c.base), QString::fromUtf8(c.key));
    EXPECT_EQ(config.availability, c.availability) << c.base;
    EXPECT_EQ(config.endpoint.toString().toStdString(), c.endpoint);
    // Available exactly when a client key was kept, and exactly when there is no text describing a
    // problem.
    EXPECT_EQ(config.isAvailable(), !config.clientKey.isEmpty());
    EXPECT_EQ(describeAvailability(config.availability).isEmpty(), config.isAvailable());
}

constexpr const char* kKey = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdE";
using Availability = CloudServiceConfig::Availability;

INSTANTIATE_TEST_SUITE_P(
    Cases, CloudServiceConfigResolution,
    ::testing::Values(
        ConfigCase{"https://polish.example.com", kKey, Availability::available,
                   "https://polish.example.com/api/v1/parlino/cleanup"},
        ConfigCase{"https://polish.example.com/base/", kKey, Availability::available,
                   "https://polish.example.com/base/api/v1/parlino/cleanup"},
        ConfigCase{"http://127.0.0.1:8443", kKey, Availability::available,
                   "http://127.0.0.1:8443/api/v1/parlino/cleanup"},
        ConfigCase{"http://[::1]:8443", kKey, Availability::available,
                   "http://[::1]:8443/api/v1/parlino/cleanup"},
        ConfigCase{"", kKey, Availability::noServiceAddress, ""},
        ConfigCase{"  ", "", Availability::noServiceAddress, ""},
        ConfigCase{"http://polish.example.com", kKey, Availability::insecureServiceAddress, ""},
        ConfigCase{"http://127.0.0.1.example.com", kKey, Availability::insecureServiceAddress, ""},
        ConfigCase{"ftp://polish.example.com", kKey, Availability::insecureServiceAddress, ""},
        ConfigCase{"https://user:pw@polish.example.com", kKey, Availability::insecureServiceAddress,
                   ""},
        ConfigCase{"polish.example.com", kKey, Availability::insecureServiceAddress, ""},
        ConfigCase{"https://polish.example.com", "", Availability::noClientKey, ""},
        ConfigCase{"https://polish.example.com", "key\r\nX-Evil: 1",
                   Availability::malformedClientKey, ""}));

TEST(CloudServiceConfigEnvironment, OverridesTheBuildOptions) {
    // The environment is process-wide, so both variables are unset at the end for the tests that
    // follow.
    qputenv("PARLINO_CLOUD_BASE_URL", "https://127.0.0.1:9");
    qputenv("PARLINO_CLOUD_CLIENT_KEY", kKey);
    const CloudServiceConfig config = CloudServiceConfig::current();
    EXPECT_TRUE(config.isAvailable());
    EXPECT_EQ(config.endpoint.toString(),
              QStringLiteral("https://127.0.0.1:9/api/v1/parlino/cleanup"));
    EXPECT_EQ(config.clientKey, QByteArray(kKey));

    // With the variable set but empty, current() reports no service address.
    qputenv("PARLINO_CLOUD_BASE_URL", "");
    EXPECT_EQ(CloudServiceConfig::current().availability, Availability::noServiceAddress);
    qunsetenv("PARLINO_CLOUD_BASE_URL");
    qunsetenv("PARLINO_CLOUD_CLIENT_KEY");
}

TEST(ServiceAddress, LoopbackHostsOnly) {
    for (const char* host : {"localhost", "127.0.0.1", "127.255.0.9", "::1"})
        EXPECT_TRUE(serviceaddress::isLoopbackHost(QString::fromLatin1(host))) << host;
    for (const char* host :
         {"", "128.0.0.1", "127.0.0.256", "127.0.0.1.evil", "localhost.evil", "::2", "0.0.0.0"})
        EXPECT_FALSE(serviceaddress::isLoopbackHost(QString::fromLatin1(host))) << host;
}

TEST(ServerText, ControlCharactersGoAndTheTextIsCappedAtWholeCharacters) {
    // Only the control and format characters are dropped (CR, LF, tab, ESC, U+202E, U+0085), so
    // the printable "[31m" that followed ESC stays.
    EXPECT_EQ(sanitizeServerText(QStringLiteral("Bad\r\nkey\t\x1b[31m\u202Eevil\u0085!")),
              QStringLiteral("Badkey[31mevil!"));
    // Texts are capped at 300 characters.
    EXPECT_EQ(sanitizeServerText(QString(400, QLatin1Char('a'))).size(), 300);
    // A character outside the basic plane counts once and is never cut in half.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
    // The first emoji is the 300th character and fits; the second would be the 301st, so it goes
    // whole.
    const QString capped = sanitizeServerText(QString(299, QLatin1Char('a')) + emoji + emoji);
    EXPECT_EQ(capped, QString(299, QLatin1Char('a')) + emoji);
    // An unpaired high surrogate is removed rather than kept or cut.
    EXPECT_EQ(sanitizeServerText(QString(QChar(0xD800)) + QStringLiteral("x")),
              QStringLiteral("x"));
}

} // namespace
