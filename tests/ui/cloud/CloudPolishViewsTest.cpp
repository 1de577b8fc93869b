// The processing-mode control in the tray panel and the AI Polish card in a host window, on the
// test display with the controller on fakes: what each shows in each controller state, which
// operation each control calls, the allowance re-read when a view comes on screen, and the
// account key kept in the test services' Secret Service.

#include "ui/cloud/CloudPolishViewsFixture.h"

#include "support/LogCapture.h"

#include <QProcess>
#include <QUuid>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;

namespace {

// One row of the parameterised panel test: arrange sets up the key, the setting or the quota
// marker before the panel opens, and the remaining fields are what the processing-mode control
// must show afterwards; name also becomes the test's suffix through the name generator below.
struct ControlCase {
    const char* name;
    std::function<void(CloudPolishViews&)> arrange;
    bool localSelected, aiSelected, aiEnabled, busy;
    const char* aiTitle;
    const char* unavailable; // "" when AI Polish can run
};

// Each ControlCase runs on a fresh fixture, so the controller built in the CloudPolishViews
// constructor starts without a key, marker or polish for every row.
class ModeControlStates : public CloudPolishViews,
                          public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ModeControlStates, ShowsTheChoicesUnderThePanelsHeader) {
    // Only the "polishing" row fills this; it is kept outside the checks so the pending polish can
    // be skipped at the end.
    std::optional<AppStateTestAccess::PendingPolish> polish;
    GetParam().arrange(*this);
    // The "polishing" row is picked by name rather than by a field: after arrange has stored the
    // key and turned AI Polish on, a polish starts and stays pending, because the fake service
    // waits 10s on the clock and this test never moves it.
    if (std::string(GetParam().name) == "polishing")
        polish.emplace(startPolish());
    // The panel opens only after the state is in place, so its first rendering already reflects
    // the row.
    openPanel();

    QQuickItem* header = item("header");
    QQuickItem* row = item("processingModeRow");
    QQuickItem* status = item("statusCard");
    // The position checks below dereference all three items, so a missing one stops the row here.
    ASSERT_TRUE(header && row && status);
    EXPECT_TRUE(row->isVisible());
    // The row must sit between the header and the status card: its top, in scene coordinates,
    // below the header's bottom edge and above the status card's top.
    const qreal rowTop = row->mapToScene({0, 0}).y();
    EXPECT_GT(rowTop, header->mapToScene({0, header->height()}).y());
    EXPECT_LT(rowTop, status->mapToScene({0, 0}).y());

    const auto& c = GetParam();
    // Each choice is checked twice, through its drawn selected flag and its accessible value,
    // which must agree ("Selected" or "Not selected").
    EXPECT_EQ(property("localChoice", "selected").toBool(), c.localSelected);
    EXPECT_EQ(property("localChoice", "accessibleValue").toString(),
              c.localSelected ? "Selected" : "Not selected");
    EXPECT_EQ(property("aiPolishChoice", "selected").toBool(), c.aiSelected);
    EXPECT_EQ(property("aiPolishChoice", "accessibleValue").toString(),
              c.aiSelected ? "Selected" : "Not selected");
    EXPECT_EQ(item("aiPolishChoice")->isEnabled(), c.aiEnabled);
    // A disabled AI Polish choice is drawn at exactly 0.58 opacity, an enabled one at 1.0.
    EXPECT_DOUBLE_EQ(item("aiPolishChoice")->opacity(), c.aiEnabled ? 1.0 : 0.58);
    EXPECT_EQ(property("aiPolishChoice", "busy").toBool(), c.busy);
    EXPECT_EQ(property("aiPolishChoice", "title").toString(), QString::fromUtf8(c.aiTitle));
    // The local choice stays enabled in every row, including those where AI Polish cannot run.
    EXPECT_EQ(item("localChoice")->isEnabled(), true);
    EXPECT_EQ(property("processingModeUnavailable", "text").toString(),
              QString::fromUtf8(c.unavailable));
    // An empty unavailable string means the label must be hidden; the test looks only at its first
    // character.
    EXPECT_EQ(item("processingModeUnavailable")->isVisible(), *c.unavailable != 0);

    // The pending polish is skipped and the loop settled before the fixture tears the panel and
    // controller down.
    if (polish) {
        state->skipCurrentCloudPolish();
        settle();
    }
}

// Rows: a key with the setting off selects local; the setting on selects AI Polish; a pending
// polish marks it busy with the "Polishing" title; a marker this month disables it as "Quota
// reached"; the setting on without a key leaves neither choice selected and shows the reason.
INSTANTIATE_TEST_SUITE_P(
    States, ModeControlStates,
    ::testing::Values(ControlCase{"local", [](CloudPolishViews& t) { t.withKey(); }, true, false,
                                  true, false, "AI Polish", ""},
                      ControlCase{"aiPolish",
                                  [](CloudPolishViews& t) {
                                      t.withKey();
                                      t.settings.setCloudCleanupEnabled(true);
                                  },
                                  false, true, true, false, "AI Polish", ""},
                      ControlCase{"polishing",
                                  [](CloudPolishViews& t) {
                                      t.withKey();
                                      t.settings.setCloudCleanupEnabled(true);
                                  },
                                  false, true, true, true, "Polishing", ""},
                      ControlCase{"quotaReached",
                                  [](CloudPolishViews& t) {
                                      // The marker is stored for this month under the same account
                                      // key that withKey sets next.
                                      t.markQuotaReachedThisMonth();
                                      t.withKey();
                                  },
                                  true, false, false, false, "Quota reached", ""},
                      ControlCase{
                          "noAccountKey",
                          [](CloudPolishViews& t) { t.settings.setCloudCleanupEnabled(true); },
                          false, false, false, false, "AI Polish",
                          "AI Polish unavailable: No account key is stored."}),
    [](const auto& info) { return std::string(info.param.name); });

// With a polish pending, choosing local turns the setting off and ends the polish at once with the
// unpolished text, without the clock moving.
TEST_F(CloudPolishViews, ChoosingLocalDuringAPolishSwitchesOffAndSkipsIt) {
    withKey();
    settings.setCloudCleanupEnabled(true);
    auto polish = startPolish();
    openPanel();
    // Not ready yet: the fake service answers only after the clock advances 10s.
    ASSERT_FALSE(polish.isReady());
    click("localChoice");
    EXPECT_FALSE(settings.cloudCleanupEnabled());
    // Ready without any clock advance, so the click itself ended the polish, returning "hello"
    // unchanged.
    ASSERT_TRUE(polish.isReady());
    EXPECT_EQ(polish.result(), QStringLiteral("hello"));
    // The view updates after the setting changes, so the selection is awaited rather than read at
    // once.
    EXPECT_TRUE(waitUntil([&] { return property("localChoice", "selected").toBool(); }));
    EXPECT_FALSE(property("aiPolishChoice", "busy").toBool());

    // Choosing AI Polish again only turns the setting back on.
    click("aiPolishChoice");
    EXPECT_TRUE(settings.cloudCleanupEnabled());
    EXPECT_TRUE(waitUntil([&] { return property("aiPolishChoice", "selected").toBool(); }));
}

// A marker written while the panel is closed reaches the controller only when the panel opens
// again.
TEST_F(CloudPolishViews, ThePanelReadsTheAllowanceMarkerEachTimeItOpens) {
    withKey();
    openPanel();
    EXPECT_TRUE(item("aiPolishChoice")->isEnabled());
    panel->close();
    settle();
    // The marker goes straight into the settings file through CloudCleanupQuotaStore, bypassing
    // the controller.
    markQuotaReachedThisMonth(); // another run marked it meanwhile
    // The controller has not re-read the file yet.
    EXPECT_FALSE(state->isCloudCleanupQuotaReached());
    panel->open(QRect(600, 0, 24, 24));
    EXPECT_TRUE(waitUntil([&] { return state->isCloudCleanupQuotaReached(); }));
    EXPECT_TRUE(waitUntil([&] { return !item("aiPolishChoice")->isEnabled(); }));
    EXPECT_EQ(property("aiPolishChoice", "title").toString(), QStringLiteral("Quota reached"));
}

// --- The card ----------------------------------------------------------------------------------

TEST_F(CloudPolishViews, TheCardShowsTheSwitchTheFigureAndTheQuotaNotice) {
    // With a key stored and the setting untouched, the switch starts off and enabled, with no
    // figure, notice or reason shown.
    withKey();
    openCard();
    EXPECT_FALSE(property("cloudCleanupSwitch", "checked").toBool());
    EXPECT_TRUE(item("cloudCleanupSwitch")->isEnabled());
    EXPECT_FALSE(item("allowanceText")->isVisible()); // no answer yet in this run
    EXPECT_FALSE(item("quotaNotice")->isVisible());
    EXPECT_FALSE(item("unavailableText")->isVisible());

    // Clicking the switch writes the setting; the checked state follows once the view catches up.
    click("cloudCleanupSwitch");
    EXPECT_TRUE(settings.cloudCleanupEnabled());
    EXPECT_TRUE(waitUntil([&] { return property("cloudCleanupSwitch", "checked").toBool(); }));

    // A polish answers: the figure shows with cents and the whole allowance.
    auto polish = startPolish();
    // Advancing 10s, the delay in answer(), lets the fake service reply with 4.5 remaining of a
    // 5.0 allowance.
    clock.advance(10s);
    settle();
    ASSERT_TRUE(polish.isReady());
    EXPECT_TRUE(waitUntil([&] { return item("allowanceText")->isVisible(); }));
    // Worked figure: remainingUSD 4.5 is shown with cents as "$4.50", the whole allowance 5.0 as
    // "$5".
    EXPECT_EQ(property("allowanceText", "text").toString(), QStringLiteral("$4.50 of $5 left"));

    // The month's allowance used up elsewhere: switch off and disabled, the notice shows; the
    // switch cannot be turned on.
    markQuotaReachedThisMonth();
    // Here the marker is picked up through an explicit refresh rather than a panel reopening.
    state->refreshCloudCleanupQuotaState();
    settle();
    EXPECT_TRUE(waitUntil([&] { return item("quotaNotice")->isVisible(); }));
    EXPECT_FALSE(property("cloudCleanupSwitch", "checked").toBool());
    // Under a reached quota the switch is both unchecked and disabled, so it cannot be turned on.
    EXPECT_FALSE(item("cloudCleanupSwitch")->isEnabled());
}

// Without a key the reason is bold, the switch shows but is disabled, and the key section stays
// hidden because openCard got no key store.
TEST_F(CloudPolishViews, TheCardSaysWhatIsMissingWithoutAKey) {
    openCard();
    EXPECT_TRUE(item("unavailableText")->isVisible());
    EXPECT_EQ(property("unavailableText", "text").toString(),
              QStringLiteral("AI Polish unavailable: No account key is stored."));
    EXPECT_TRUE(property("unavailableText", "font").value<QFont>().bold());
    EXPECT_TRUE(item("cloudCleanupSwitch")->isVisible());
    EXPECT_FALSE(item("cloudCleanupSwitch")->isEnabled());
    EXPECT_FALSE(item("accountKeySection")->isVisible()); // no key store given
}

// A build without the clean-up service: the card says so in a user's words and asks for no key.
TEST_F(CloudPolishViews, WithoutAServiceTheCardSaysSoAndAsksForNoKey) {
    // Replaces the constructor's controller with one carrying the noServiceAddress reason; it must
    // run before openCard so the card model is built on the new controller.
    useBuildWithoutService();
    AccountKeyStore keys;
    openCard(&keys);
    EXPECT_TRUE(item("unavailableText")->isVisible());
    EXPECT_EQ(property("unavailableText", "text").toString(),
              QStringLiteral("AI Polish is not included in this version of Parlino. Your "
                             "dictation stays on this computer."));
    // Unlike the missing-key reason, this text is not bold.
    EXPECT_FALSE(property("unavailableText", "font").value<QFont>().bold());
    // The switch is hidden rather than disabled, and no key section shows even though a key store
    // is given.
    EXPECT_FALSE(item("cloudCleanupSwitch")->isVisible());
    EXPECT_FALSE(item("accountKeySection")->isVisible());
    EXPECT_FALSE(item("accountKeyField")->isVisible());
}

TEST_F(CloudPolishViews, AKeyPastedInTheCardGoesToTheKeyringAndNeverBackOnScreen) {
    ASSERT_TRUE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        << "run under scripts/test-services.sh";
    // Collects every log message from here on, so the end can check that none contains the key.
    LogCapture log;
    AccountKeyStoreOptions options;
    options.service = QStringLiteral("ParlinoTest");
    // A fresh random entry per run keeps this run's keyring item apart from any earlier one.
    options.entry = QUuid::createUuid().toString(QUuid::WithoutBraces);
    AccountKeyStore keys(options);
    openCard(&keys);
    EXPECT_TRUE(item("accountKeyField")->isVisible());
    EXPECT_EQ(property("accountKeyField", "echoMode").toInt(), 2); // TextInput.Password

    // Two leading spaces are typed before the key; the keyring lookup below expects accountKey
    // without them.
    item("accountKeyField")->setProperty("text", QStringLiteral("  ") + accountKey);
    click("saveAccountKeyButton");
    // Saving goes through the Secret Service, so up to 20s are allowed.
    ASSERT_TRUE(waitUntil([&] { return state->hasAccountKey(); }, 20s));
    EXPECT_TRUE(waitUntil([&] { return item("removeAccountKeyButton")->isVisible(); }));
    EXPECT_FALSE(item("accountKeyField")->isVisible());
    // Once saved, the field is emptied, so the key is not left in the view.
    EXPECT_EQ(property("accountKeyField", "text").toString(), QString());
    EXPECT_EQ(property("accountKeyText", "text").toString(),
              QStringLiteral("An account key is stored in the keyring."));
    EXPECT_FALSE(item("unavailableText")->isVisible());

    // The keyring holds it under the store's item.
    QProcess tool;
    // The lookup uses the same attributes the store writes under: server is the service name and
    // user is the entry.
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), options.service,
                QStringLiteral("user"), options.entry});
    // Timeout in milliseconds: 20s, as for the save.
    ASSERT_TRUE(tool.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()), accountKey);

    // Removing takes effect by the time the click has settled; the field reappears for a new key.
    click("removeAccountKeyButton");
    EXPECT_FALSE(state->hasAccountKey());
    EXPECT_TRUE(waitUntil([&] { return item("accountKeyField")->isVisible(); }, 20s));
    // No captured message may contain the key, whether saved, looked up or removed.
    for (const QString& line : log.allMessages())
        EXPECT_FALSE(line.contains(accountKey)) << line.toStdString();
}

} // namespace
