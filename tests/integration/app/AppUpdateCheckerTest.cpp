// The update checker against a loopback HTTPS server: the manifest rules, the daily rule on the
// fake clock, overlapping checks and the links it opens.
#include "app/update/AppUpdateChecker.h"
#include "app/update/ReleaseVersion.h"
#include "app/update/UrlOpener.h"
#include "fakes/FakeClock.h"
#include "https/LoopbackHttpsServer.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gmock/gmock.h>

#include <memory>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using Kind = UpdateCheckState::Kind;

namespace {

// Stands in for opening links: each URL the checker asks to open is kept as text in `opened`, so a
// test can compare the exact list of pages it asked for, in order.
class RecordingUrlOpener final : public UrlOpener {
public:
    void open(const QUrl& url) override { opened.append(url.toString()); }
    QStringList opened;
};

// The fallback page. The tables below expect it whenever the manifest gives no usable https
// download link, and it is also what the checker opens before any check has found a release.
const QString kLatestPage = QStringLiteral("https://downloads.example.com/latest");

// Builds a manifest response. The reason phrase is "OK" only for status 200 and "Error" for any
// other status. The content type is always JSON, even for the HTML body of the 500 case.
HttpResponse manifest(const QByteArray& body, int status = 200) {
    return HttpResponse{
        status, status == 200 ? "OK" : "Error", {{"Content-Type", "application/json"}}, body};
}

class AppUpdateCheckerTest : public ::testing::Test {
protected:
    // Points a checker at the loopback server's /latest.json with kLatestPage as its fallback.
    // Every checker made here shares m_store, m_opener and m_clock, so a second checker in the
    // same test reads the settings the first one wrote.
    std::unique_ptr<AppUpdateChecker> makeChecker(const QString& currentVersion,
                                                  bool alwaysChecks = false) {
        UpdateCheckerOptions options;
        options.manifestURL = QUrl(m_server.baseUrl().toString() + QStringLiteral("/latest.json"));
        options.latestDownloadURL = QUrl(kLatestPage);
        options.currentVersion = currentVersion;
        options.alwaysChecks = alwaysChecks;
        return std::make_unique<AppUpdateChecker>(
            m_store, m_opener, options,
            [this] {
                // Wall time is m_epoch plus the fake time elapsed since m_start, in whole
                // milliseconds. It is exactly m_epoch until the test advances the clock, and
                // m_epoch plus 23:59:59 after advancing 24h - 1s.
                return m_epoch.addMSecs(
                    std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - m_start)
                        .count());
            },
            m_clock);
    }
    // Blocks until the check's future completes and only then reads the state. Reading state()
    // before that would usually still show the checking state.
    UpdateCheckState check(AppUpdateChecker& checker, bool isAutomatic) {
        awaitBlocking(checker.checkForUpdates(isAutomatic));
        return checker.state();
    }
    // Runs checkIfNeeded and says whether it started a check (then lets it finish).
    bool dailyCheckStarts(AppUpdateChecker& checker) {
        const qsizetype before = m_server.requests().size();
        checker.checkIfNeeded();
        // Gives queued events a few turns of the event loop before the wait, so work that
        // checkIfNeeded queued has a chance to run first.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return checker.state().kind != Kind::checking; }));
        return m_server.requests().size() > before;
    }

    LoopbackHttpsServer m_server;
    QTemporaryDir m_dir;
    // The settings file lives in a fresh temporary directory, so each test starts with nothing
    // recorded. Members are built in declaration order, so m_dir exists before this path is taken
    // from it.
    QSettings m_store{m_dir.filePath(QStringLiteral("Parlino.conf")), QSettings::IniFormat};
    RecordingUrlOpener m_opener;
    FakeClock m_clock;
    // Captured once, when the fixture is built; it is declared after m_clock so that the clock is
    // already constructed when it is read.
    const Clock::TimePoint m_start = m_clock.now();
    const QDateTime m_epoch{QDate(2026, 12, 14), QTime(9, 0), QTimeZone::utc()};
};

// One table row. `name` becomes the test's name suffix, `currentVersion` is the running version,
// `response` is the single reply the server gives, and `expected` is the full state after a check
// the user started.
struct ManifestCase {
    const char* name;
    const char* currentVersion;
    HttpResponse response;
    UpdateCheckState expected;
};

class UpdateManifestRules : public AppUpdateCheckerTest,
                            public ::testing::WithParamInterface<ManifestCase> {};

// Each row queues exactly one response and runs a user check, whose failures stay visible as
// failed states rather than idle.
TEST_P(UpdateManifestRules, DecideWhatAUserCheckShows) {
    m_server.enqueue(GetParam().response);
    auto checker = makeChecker(QString::fromUtf8(GetParam().currentVersion));
    EXPECT_EQ(check(*checker, false), GetParam().expected);
}

// Expected state for a found release; release notes are absent unless the row names them.
UpdateCheckState available(const char* version, const char* download,
                           std::optional<QUrl> notes = std::nullopt) {
    return UpdateCheckState::available(
        AppUpdate{QString::fromUtf8(version), QUrl(QString::fromUtf8(download)), notes});
}

// Wraps raw version bytes in quotes inside a manifest with a fixed download URL, so a row can
// build long versions.
HttpResponse versionManifest(const QByteArray& version) {
    return manifest(R"({"version":")" + version + R"(","download_url":"https://d.example/all"})");
}

// Worked rows: "v1.4.0" against 1.3.9 shows 1.4.0 with the linux link and the notes, and the
// unknown "extra" field is ignored. "1.2" is not newer than "1.2.0". "1.10" beats "1.9"
// numerically. Links that are plain http, unparsable or non-https fall back to the download_url or
// to kLatestPage. SixtyFourCharacters is "2" plus 31 copies of ".0" plus "7": 1 + 62 + 1 = 64
// characters, which is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateManifestRules,
    ::testing::Values(
        ManifestCase{"NewerWithLinuxDownload", "1.3.9",
                     manifest(R"({"version":"v1.4.0","download_url":"https://d.example/all",)"
                              R"("downloads":{"darwin":"https://d.example/mac",)"
                              R"("linux":"https://d.example/linux"},)"
                              R"("release_notes_url":"https://d.example/notes","extra":1})"),
                     available("1.4.0", "https://d.example/linux",
                               QUrl(QStringLiteral("https://d.example/notes")))},
        ManifestCase{"SameVersion", "1.4.0",
                     manifest(R"({"version":"v1.4.0","download_url":"https://d.example/all"})"),
                     UpdateCheckState::upToDate()},
        ManifestCase{"TrailingZeroIsNotNewer", "1.2.0",
                     manifest(R"({"version":"1.2","download_url":"https://d.example/all"})"),
                     UpdateCheckState::upToDate()},
        ManifestCase{"NumericNotTextual", "1.9",
                     manifest(R"({"version":"1.10","download_url":"https://d.example/all"})"),
                     available("1.10", "https://d.example/all")},
        ManifestCase{"OnlyADarwinEntry", "1.0",
                     manifest(R"({"version":"V2.0Vv","download_url":"https://d.example/all",)"
                              R"("downloads":{"darwin":"https://d.example/mac"}})"),
                     available("2.0", "https://d.example/all")},
        ManifestCase{"UnparsableLinuxEntry", "1.0",
                     manifest(R"({"version":"2.0","download_url":"https://d.example/all",)"
                              R"("downloads":{"linux":"https://exa mple/%zz"}})"),
                     available("2.0", "https://d.example/all")},
        ManifestCase{"PlainHttpLinksAreAbsent", "1.0",
                     manifest(R"({"version":"2.0","download_url":"http://d.example/all",)"
                              R"("downloads":{"linux":"http://d.example/linux"},)"
                              R"("release_notes_url":"javascript:void"})"),
                     available("2.0", "https://downloads.example.com/latest")},
        ManifestCase{"UnparsableDownloadUrl", "1.0",
                     manifest(R"({"version":"2.0","download_url":"not a url"})"),
                     available("2.0", "https://downloads.example.com/latest")},
        ManifestCase{
            "NotFound", "1.0", manifest(R"({"detail":"Not Found"})", 404),
            UpdateCheckState::failed(QStringLiteral("Could not check the latest release."))},
        ManifestCase{
            "ServerError", "1.0", manifest("<html>oops</html>", 500),
            UpdateCheckState::failed(QStringLiteral("Could not check the latest release."))},
        ManifestCase{
            "MissingVersion", "1.0", manifest(R"({"download_url":"https://d.example/all"})"),
            UpdateCheckState::failed(QStringLiteral("The release manifest could not be read."))},
        ManifestCase{
            "VersionOfWrongType", "1.0",
            manifest(R"({"version":2,"download_url":"https://d.example/all"})"),
            UpdateCheckState::failed(QStringLiteral("The release manifest could not be read."))},
        ManifestCase{"PlainDigitsAndDots", "1.3.9",
                     manifest(R"({"version":"1.4.0","download_url":"https://d.example/all"})"),
                     available("1.4.0", "https://d.example/all")},
        ManifestCase{"SixtyFourCharacters", "1.0",
                     versionManifest(QByteArray("2") + QByteArray(".0").repeated(31) + "7"),
                     available(QByteArray("2" + QByteArray(".0").repeated(31) + "7").constData(),
                               "https://d.example/all")}),
    [](const auto& info) { return std::string(info.param.name); });

// Manifest versions that name no release: the manifest is unreadable, whatever it compares to.
struct BadVersionCase {
    const char* name;
    QByteArray version; // as the JSON document spells it, quotes included
};
// Google Test prints a parameter through this, so a failing row shows its name rather than its raw
// bytes, which can be 800 KB long.
void PrintTo(const BadVersionCase& c, std::ostream* os) {
    *os << c.name;
}

class NoReleaseVersions : public AppUpdateCheckerTest,
                          public ::testing::WithParamInterface<BadVersionCase> {};

// The same bad version gives two outcomes: a user check reports the manifest as unreadable, while
// an automatic one falls back to idle. The manifest is queued twice because each check takes one
// response.
TEST_P(NoReleaseVersions, MakeTheManifestUnreadable) {
    auto checker = makeChecker(QStringLiteral("1.0.0"));
    m_server.enqueue(manifest(R"({"version":)" + GetParam().version +
                              R"(,"download_url":"https://d.example/all"})"));
    EXPECT_EQ(check(*checker, false),
              UpdateCheckState::failed(QStringLiteral("The release manifest could not be read.")));
    m_server.enqueue(manifest(R"({"version":)" + GetParam().version +
                              R"(,"download_url":"https://d.example/all"})"));
    EXPECT_EQ(check(*checker, true), UpdateCheckState::idle());
}

// SixtyFiveCharacters has the leading v counted: 1 + 1 + 62 + 1 = 65, one more than the accepted
// row above. PreRelease is rejected here even though numericParts, tested below, still reads {2,
// 0, 3} from it. The last row is 800 × 1024 = 819200 nines.
INSTANTIATE_TEST_SUITE_P(
    Table, NoReleaseVersions,
    ::testing::Values(
        BadVersionCase{"Negative", R"("-5.0")"},
        BadVersionCase{"ControlCharacters", R"("9.0\u0007\u001b[2J\r\nX")"},
        BadVersionCase{"RightToLeftOverride", R"("\u202e0.9")"},
        BadVersionCase{"PreRelease", R"("2.0-beta3")"},
        BadVersionCase{"Words", R"j("9.0 (urgent security update)")j"},
        BadVersionCase{"OtherDigits", R"("\u0669.\u0660")"},
        BadVersionCase{"EmptyParts", R"("9..0")"}, BadVersionCase{"TrailingDot", R"("9.0.")"},
        BadVersionCase{"Empty", R"("")"}, BadVersionCase{"OnlyV", R"("vV")"},
        BadVersionCase{"SixtyFiveCharacters", "\"v2" + QByteArray(".0").repeated(31) + "7\""},
        BadVersionCase{"EightHundredKilobytes", "\"" + QByteArray(800 * 1024, '9') + "\""}),
    [](const auto& info) { return std::string(info.param.name); });

// An automatic check stays idle on a 404 and on the same version, and shows only a strictly newer
// release.
TEST_F(AppUpdateCheckerTest, AnAutomaticCheckShowsOnlyANewerRelease) {
    auto checker = makeChecker(QStringLiteral("1.0"));
    m_server.enqueue(manifest(R"({"detail":"Not Found"})", 404));
    EXPECT_EQ(check(*checker, true), UpdateCheckState::idle());
    m_server.enqueue(manifest(R"({"version":"1.0","download_url":"https://d.example/all"})"));
    EXPECT_EQ(check(*checker, true), UpdateCheckState::idle());
    m_server.enqueue(manifest(R"({"version":"1.1","download_url":"https://d.example/all"})"));
    EXPECT_EQ(check(*checker, true), available("1.1", "https://d.example/all"));
}

// " 2.0 " contains no line break, so it is chosen over the build's version unchanged, spaces
// included.
TEST_F(AppUpdateCheckerTest, TheRequestNamesTheRunningVersionUntrimmed) {
    const QString version = UpdateCheckerOptions::chooseCurrentVersion(QStringLiteral(" 2.0 "),
                                                                       QStringLiteral("0.1.0"));
    auto checker = makeChecker(version);
    m_server.enqueue(manifest(R"({"version":"2.0.1","download_url":"https://d.example/all"})"));
    EXPECT_EQ(check(*checker, false).kind, Kind::available);
    // One check makes exactly one request.
    ASSERT_EQ(m_server.requests().size(), 1);
    const HttpRequest& request = m_server.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/latest.json");
    // The leading space is sent; a trailing one is no part of an HTTP header's value.
    EXPECT_EQ(request.header("User-Agent"), "Parlino/ 2.0");
    EXPECT_EQ(request.header("Accept"), "application/json");
}

// The environment's value falls back to the build version when it is empty, only whitespace, or
// contains a line break, even a single trailing "\n". When both are empty the result is "0".
TEST(UpdateCheckerOptions, TheRunningVersionFromTheEnvironmentOnlyWhenItIsPlainText) {
    const QString build = QStringLiteral("0.1.0");
    EXPECT_EQ(UpdateCheckerOptions::chooseCurrentVersion(QString(), build), build);
    EXPECT_EQ(UpdateCheckerOptions::chooseCurrentVersion(QStringLiteral(" \n "), build), build);
    EXPECT_EQ(UpdateCheckerOptions::chooseCurrentVersion(QStringLiteral("3.1"), build),
              QStringLiteral("3.1"));
    EXPECT_EQ(UpdateCheckerOptions::chooseCurrentVersion(QStringLiteral("3.1\r\nX-Evil: 1"), build),
              build);
    EXPECT_EQ(UpdateCheckerOptions::chooseCurrentVersion(QStringLiteral("3.1\n"), build), build);
    EXPECT_EQ(UpdateCheckerOptions::chooseCurrentVersion(QString(), QString()),
              QStringLiteral("0"));
}

// numericParts keeps only the digit runs: "2.0-beta3" gives {2, 0, 3} and "beta" gives nothing. A
// run too large for qint64 (twenty nines exceeds about 9.2e18) becomes 0. isNewer compares part by
// part, so "v1.3" beats "1.2.9" at the second part (3 > 2), and "1.2" does not beat "1.2.0".
TEST(ReleaseVersion, NumericPartsAndComparison) {
    using releaseversion::isNewer;
    using releaseversion::numericParts;
    EXPECT_EQ(numericParts(QStringLiteral("1.10.2")), (QList<qint64>{1, 10, 2}));
    EXPECT_EQ(numericParts(QStringLiteral("2.0-beta3")), (QList<qint64>{2, 0, 3}));
    EXPECT_EQ(numericParts(QStringLiteral("beta")), QList<qint64>{});
    EXPECT_EQ(numericParts(QStringLiteral("1.99999999999999999999.3")), (QList<qint64>{1, 0, 3}));
    EXPECT_TRUE(isNewer(QStringLiteral("1.10"), QStringLiteral("1.9")));
    EXPECT_FALSE(isNewer(QStringLiteral("1.2"), QStringLiteral("1.2.0")));
    EXPECT_TRUE(isNewer(QStringLiteral("v1.3"), QStringLiteral("1.2.9")));
    EXPECT_FALSE(isNewer(QStringLiteral("1.2.9"), QStringLiteral("1.3")));
    EXPECT_FALSE(isNewer(QStringLiteral("beta"), QStringLiteral("0")));
}

// Every answer names the older 0.1, so no release is ever shown and only the count of requests
// matters. Timeline: a check at 0 h; none at 23:59:59; a check at 24 h; then, with failing
// answers, a check at 49 h; none at 50 h, because the failure recorded 49 h.
TEST_F(AppUpdateCheckerTest, TheDailyRuleOnTheClock) {
    m_server.setHandler([](const HttpRequest&) {
        return manifest(R"({"version":"0.1","download_url":"https://d.example/all"})");
    });
    auto checker = makeChecker(QStringLiteral("1.0"));
    // First launch: nothing recorded, so it checks, and records when.
    EXPECT_TRUE(dailyCheckStarts(*checker));
    // The recorded time is m_epoch written in ISO form with milliseconds and a Z, since the fake
    // clock has not moved yet.
    EXPECT_EQ(m_store.value(AppUpdateChecker::lastCheckKey).toString(),
              QStringLiteral("2026-12-14T09:00:00.000Z"));
    // A relaunch within 24 hours does not; one after 24 hours does.
    m_clock.advance(24h - 1s);
    EXPECT_FALSE(dailyCheckStarts(*checker));
    m_clock.advance(1s);
    EXPECT_TRUE(dailyCheckStarts(*checker));
    // A failing check counts as a check too.
    m_server.setHandler([](const HttpRequest&) { return manifest("{}", 500); });
    m_clock.advance(25h);
    EXPECT_TRUE(dailyCheckStarts(*checker));
    m_clock.advance(1h);
    EXPECT_FALSE(dailyCheckStarts(*checker));
}

// The recorded check lies after the fake wall time, so it is ignored and a check starts at once.
// That check records the current time, which then holds off the next attempt an hour later.
TEST_F(AppUpdateCheckerTest, ARecordedCheckInTheFutureCountsAsNone) {
    m_store.setValue(AppUpdateChecker::lastCheckKey, QStringLiteral("2027-06-01T00:00:00.000Z"));
    auto checker = makeChecker(QStringLiteral("1.0"));
    EXPECT_TRUE(dailyCheckStarts(*checker));
    m_clock.advance(1h);
    EXPECT_FALSE(dailyCheckStarts(*checker));
}

// With alwaysChecks, two calls in a row both check without the clock moving. Turning the option
// off is written to the shared m_store, so even 48 h later no check starts, and a fresh checker
// reads the option as off.
TEST_F(AppUpdateCheckerTest, AlwaysChecksAndNeverChecks) {
    m_server.setHandler([](const HttpRequest&) { return manifest("{}", 404); });
    auto always = makeChecker(QStringLiteral("1.0"), true);
    EXPECT_TRUE(dailyCheckStarts(*always));
    EXPECT_TRUE(dailyCheckStarts(*always));

    auto off = makeChecker(QStringLiteral("1.0"));
    off->setAutomaticallyChecksForUpdates(false);
    m_clock.advance(48h);
    EXPECT_FALSE(dailyCheckStarts(*off));
    // The choice is kept for the next launch.
    EXPECT_FALSE(makeChecker(QStringLiteral("1.0"))->automaticallyChecksForUpdates());
}

// Responses are served in queue order, so waiting until the server has seen one request ensures
// the automatic check took the slow failure. The user's check then gets the release, and the late
// failure does not replace it.
TEST_F(AppUpdateCheckerTest, ALateOlderCheckNeverOverwritesANewerResult) {
    auto checker = makeChecker(QStringLiteral("1.0"));
    // The automatic check's answer comes late and fails; the user's check finds a release.
    HttpResponse slowFailure = manifest("{}", 500);
    slowFailure.delay = 300ms;
    m_server.enqueue(slowFailure);
    m_server.enqueue(manifest(R"({"version":"1.2","download_url":"https://d.example/all"})"));
    auto automatic = checker->checkForUpdates(true);
    ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() == 1; }));
    awaitBlocking(checker->checkForUpdates(false));
    EXPECT_EQ(checker->state(), available("1.2", "https://d.example/all"));
    awaitBlocking(automatic);
    EXPECT_EQ(checker->state(), available("1.2", "https://d.example/all"));
}

// The body is over 4096 bytes sent one a second, which would take more than an hour. Only the
// checker's whole-exchange limit on the fake clock ends it.
TEST_F(AppUpdateCheckerTest, ADrippingManifestEndsAtTheWholeExchangeLimit) {
    // One byte a second never lets the idle time-out pass; the exchange as a whole is limited.
    HttpResponse dripping = manifest(R"({"version":"9.0","download_url":"https://d.example/all"})" +
                                     QByteArray(4096, ' '));
    dripping.dripInterval = 1s;
    auto checker = makeChecker(QStringLiteral("1.0"));
    for (const bool isAutomatic : {false, true}) {
        SCOPED_TRACE(isAutomatic ? "automatic" : "by the user");
        m_server.enqueue(dripping);
        // Counting requests from this round's start keeps the clock from being advanced before
        // this round's request has arrived.
        const qsizetype before = m_server.requests().size();
        auto running = checker->checkForUpdates(isAutomatic);
        ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() > before; }));
        m_clock.advance(AppUpdateChecker::wholeExchangeTimeout - 1ms);
        EXPECT_EQ(checker->state(), UpdateCheckState::checking());
        m_clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return running.isReady(); }));
        // At the limit a user check reports the time-out, while an automatic one goes quietly back
        // to idle.
        EXPECT_EQ(checker->state(),
                  isAutomatic ? UpdateCheckState::idle()
                              : UpdateCheckState::failed(QStringLiteral("The request timed out.")));
    }
}

// Before any check, the two calls together open kLatestPage once. After a release with https
// links, the linux download and the notes open in call order. With file: and http links, the two
// calls again give only kLatestPage.
TEST_F(AppUpdateCheckerTest, InstallAndReleaseNotesOpenOnlyHttpsPages) {
    auto checker = makeChecker(QStringLiteral("1.0"));
    // Nothing found yet: the latest release's page.
    checker->openDownload();
    checker->openReleaseNotes();
    EXPECT_EQ(m_opener.opened, QStringList{kLatestPage});

    m_opener.opened.clear();
    m_server.enqueue(manifest(R"({"version":"2.0","download_url":"https://d.example/all",)"
                              R"("downloads":{"linux":"https://d.example/linux"},)"
                              R"("release_notes_url":"https://d.example/notes"})"));
    // The state is not checked here; the check only has to finish so that the links come from its
    // manifest.
    check(*checker, false);
    checker->openDownload();
    checker->openReleaseNotes();
    EXPECT_EQ(m_opener.opened, (QStringList{QStringLiteral("https://d.example/linux"),
                                            QStringLiteral("https://d.example/notes")}));

    m_opener.opened.clear();
    m_server.enqueue(manifest(R"({"version":"2.0","download_url":"file:///etc/passwd",)"
                              R"("release_notes_url":"http://d.example/notes"})"));
    check(*checker, false);
    checker->openDownload();
    checker->openReleaseNotes();
    EXPECT_EQ(m_opener.opened, QStringList{kLatestPage});
}

} // namespace
