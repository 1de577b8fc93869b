// Media pausing against fake MPRIS players on a real D-Bus bus: the test services' session bus,
// and for the activation check a bus of the test's own that could start a player.
#include "platform/dbus/SystemMediaController.h"

#include "FakeMprisPlayer.h"
#include "fakes/FakeClock.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <memory>

using namespace std::chrono_literals;
using namespace parlino;
using parlino::testing::awaitBlocking;
using parlino::testing::FakeClock;
using parlino::testing::FakeMprisPlayer;
using parlino::testing::waitUntil;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// These are the PlaybackStatus strings that the fake players report and switch between.
const QString playing = QStringLiteral("Playing");
const QString paused = QStringLiteral("Paused");
const QString stopped = QStringLiteral("Stopped");

// Only the control calls are kept and the "Get …" entries are dropped, so tests check what the
// controller did to a player, not how often it asked.
QStringList controlCalls(const FakeMprisPlayer& player) {
    return player.calls().filter(QRegularExpression(QStringLiteral("^(Pause|Play|PlayPause)$")));
}

// Players join the bus named in DBUS_SESSION_BUS_ADDRESS. The controller runs on a fake clock, so
// its call timeouts expire only when a test advances the clock.
class MediaPausing : public ::testing::Test {
protected:
    void SetUp() override {
        address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_FALSE(address.isEmpty()) << "the test D-Bus bus is missing";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }

    FakeMprisPlayer& startPlayer(const QString& suffix, const QString& status) {
        // Players are held through unique_ptr, so the references startPlayer returns stay valid as
        // the vector grows.
        players.push_back(std::make_unique<FakeMprisPlayer>(address, suffix, status));
        EXPECT_TRUE(players.back()->isOnBus())
            << "could not own the name of " << suffix.toStdString();
        return *players.back();
    }

    QString address;
    FakeClock clock;
    std::vector<std::unique_ptr<FakeMprisPlayer>> players;
    // media is declared last, so it is constructed after the clock it uses and destroyed before
    // both the clock and the players.
    SystemMediaController media{QDBusConnection::sessionBus(), clock};
};

// With two players playing, only Spotify is paused and later played again; vlc receives no control
// call at all.
TEST_F(MediaPausing, SpotifyFirstThenOnlyItIsResumed) {
    FakeMprisPlayer& spotify = startPlayer(QStringLiteral("spotify"), playing);
    FakeMprisPlayer& other = startPlayer(QStringLiteral("vlc"), playing);

    // pauseIfPlaying resolves to true when it paused a player.
    EXPECT_TRUE(awaitBlocking(media.pauseIfPlaying()));
    EXPECT_EQ(spotify.status(), paused);
    EXPECT_EQ(other.status(), playing);

    awaitBlocking(media.resume());
    EXPECT_EQ(spotify.status(), playing);
    EXPECT_THAT(controlCalls(spotify), ElementsAre("Pause", "Play"));
    EXPECT_THAT(controlCalls(other), IsEmpty());
}

struct OtherPlayerCase {
    const char* name;
    std::optional<QString> spotify; // nothing: Spotify is not running
};
// This gives gtest the case name to print for a parameter in failure messages.
void PrintTo(const OtherPlayerCase& c, std::ostream* os) {
    *os << c.name;
}

class OtherPlayers : public MediaPausing, public ::testing::WithParamInterface<OtherPlayerCase> {};

// Spotify is absent, paused or stopped, so it is not playing. Each playing player is then paused
// and resumed, while the stopped player and Spotify receive no control call.
TEST_P(OtherPlayers, ArePausedAndResumedWhenSpotifyIsNotPlaying) {
    FakeMprisPlayer* spotify = nullptr;
    if (GetParam().spotify)
        spotify = &startPlayer(QStringLiteral("spotify"), *GetParam().spotify);
    FakeMprisPlayer& vlc = startPlayer(QStringLiteral("vlc"), playing);
    // A suffix with further dotted parts after the player name is still paused.
    FakeMprisPlayer& browser = startPlayer(QStringLiteral("firefox.instance_1_42"), playing);
    FakeMprisPlayer& idle = startPlayer(QStringLiteral("mpv"), stopped);

    EXPECT_TRUE(awaitBlocking(media.pauseIfPlaying()));
    EXPECT_EQ(vlc.status(), paused);
    EXPECT_EQ(browser.status(), paused);

    awaitBlocking(media.resume());
    EXPECT_EQ(vlc.status(), playing);
    EXPECT_EQ(browser.status(), playing);
    EXPECT_EQ(idle.status(), stopped);
    EXPECT_THAT(controlCalls(idle), IsEmpty());
    if (spotify) {
        EXPECT_EQ(spotify->status(), *GetParam().spotify);
        EXPECT_THAT(controlCalls(*spotify), IsEmpty());
    }
}

// The lambda names each instance after its case, for example
// Spotify/OtherPlayers.ArePausedAndResumedWhenSpotifyIsNotPlaying/Stopped.
INSTANTIATE_TEST_SUITE_P(Spotify, OtherPlayers,
                         ::testing::Values(OtherPlayerCase{"NotRunning", std::nullopt},
                                           OtherPlayerCase{"PausedByTheUser", paused},
                                           OtherPlayerCase{"Stopped", stopped}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MediaPausing, NothingPlayingPausesNothing) {
    FakeMprisPlayer& spotify = startPlayer(QStringLiteral("spotify"), paused);
    FakeMprisPlayer& vlc = startPlayer(QStringLiteral("vlc"), stopped);

    // False means nothing was paused, and the resume that follows must send no Play to anyone.
    EXPECT_FALSE(awaitBlocking(media.pauseIfPlaying()));
    awaitBlocking(media.resume());
    EXPECT_THAT(controlCalls(spotify), IsEmpty());
    EXPECT_THAT(controlCalls(vlc), IsEmpty());
}

TEST_F(MediaPausing, APlayerTheUserResumedOrStoppedIsNotTouched) {
    FakeMprisPlayer& vlc = startPlayer(QStringLiteral("vlc"), playing);
    FakeMprisPlayer& rhythmbox = startPlayer(QStringLiteral("rhythmbox"), playing);
    ASSERT_TRUE(awaitBlocking(media.pauseIfPlaying()));

    // After the pause, the user played vlc again and stopped rhythmbox. The resume leaves both
    // alone, so each received only the Pause.
    vlc.setStatus(playing);
    rhythmbox.setStatus(stopped);
    awaitBlocking(media.resume());
    EXPECT_THAT(controlCalls(vlc), ElementsAre("Pause"));
    EXPECT_THAT(controlCalls(rhythmbox), ElementsAre("Pause"));
    EXPECT_EQ(rhythmbox.status(), stopped);
}

TEST_F(MediaPausing, APlayerThatQuitIsNotTouchedEvenWhenItCameBack) {
    auto& vlc = startPlayer(QStringLiteral("vlc"), playing);
    ASSERT_TRUE(awaitBlocking(media.pauseIfPlaying()));
    // The restarted player owns the same well-known name, but on a new connection.
    vlc.quit();
    // A new process under the same name, paused: not the one that was paused for the recording.
    FakeMprisPlayer& restarted = startPlayer(QStringLiteral("vlc"), paused);

    awaitBlocking(media.resume());
    EXPECT_THAT(controlCalls(restarted), IsEmpty());
    EXPECT_EQ(restarted.status(), paused);
}

TEST_F(MediaPausing, APauseStillUnderWayIsUndoneByAResumeCalledMeanwhile) {
    FakeMprisPlayer& vlc = startPlayer(QStringLiteral("vlc"), playing);
    // The resume is requested before the pause's calls complete, and both are awaited only
    // afterwards. The net effect must be a Pause followed by a Play.
    auto pause = media.pauseIfPlaying();
    auto resume = media.resume(); // the recording ended before the pause landed
    EXPECT_TRUE(awaitBlocking(pause));
    awaitBlocking(resume);
    EXPECT_THAT(controlCalls(vlc), ElementsAre("Pause", "Play"));
    EXPECT_EQ(vlc.status(), playing);

    // With nothing paused, resume does nothing.
    awaitBlocking(media.resume());
    EXPECT_THAT(controlCalls(vlc), ElementsAre("Pause", "Play"));
}

TEST_F(MediaPausing, APlayerThatNeverAnswersHoldsNoCallPastTheBound) {
    FakeMprisPlayer& spotify = startPlayer(QStringLiteral("spotify"), playing);
    FakeMprisPlayer& vlc = startPlayer(QStringLiteral("vlc"), playing);
    spotify.setSilent(true);

    auto pause = media.pauseIfPlaying();
    // The only call left waiting is Spotify's, on the bound.
    ASSERT_TRUE(waitUntil([&] {
        // The clock moves only once Spotify has been asked for its status and exactly one sleeper
        // waits on the clock, which is the bound on that unanswered call.
        return spotify.calls().contains(QStringLiteral("Get PlaybackStatus")) &&
               clock.sleeperCount() == 1;
    }));
    // Advancing by exactly the default timeout ends Spotify's wait. vlc answered and was paused,
    // so the pause still resolves to true.
    clock.advance(SystemMediaController::defaultCallTimeout);
    ASSERT_TRUE(waitUntil([&] { return pause.isReady(); })) << "the pause waited past its bound";
    EXPECT_TRUE(awaitBlocking(pause));
    EXPECT_EQ(vlc.status(), paused);

    // The paused player stops answering before the resume.
    vlc.setSilent(true);
    auto resume = media.resume();
    ASSERT_TRUE(waitUntil([&] {
        // The first Get PlaybackStatus came from the pause and the second is the resume's status
        // check, which now waits on the bound because vlc is silent.
        return vlc.calls().count(QStringLiteral("Get PlaybackStatus")) == 2 &&
               clock.sleeperCount() == 1;
    }));
    clock.advance(SystemMediaController::defaultCallTimeout);
    EXPECT_TRUE(waitUntil([&] { return resume.isReady(); })) << "the resume waited past its bound";
    // The status check got no answer, so the resume sends vlc no Play.
    EXPECT_THAT(controlCalls(vlc), ElementsAre("Pause"));
}

// A bus of the test's own that knows how to start Spotify: starting it leaves a marker file.
class ActivatableBus {
public:
    // This sets up a private dbus-daemon whose Spotify service file only touches the marker. An
    // activation therefore shows up as a file, and no player is actually started.
    ActivatableBus() {
        const QString services = m_folder.filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        writeFile(services + QStringLiteral("/org.mpris.MediaPlayer2.spotify.service"),
                  QStringLiteral("[D-BUS Service]\nName=org.mpris.MediaPlayer2.spotify\n"
                                 "Exec=/usr/bin/touch %1\n")
                      .arg(marker()));
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        // The daemon listens on a fresh socket in the temporary folder, admits the current user
        // through EXTERNAL, reads the service folder, and lets any client send to or own any name.
        writeFile(config, QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                              .arg(m_folder.path(), services));
        // --print-address=1 writes the bus address as one line on stdout. If that line never
        // arrives, the address stays empty, which the test checks.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead())
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~ActivatableBus() {
        // The named connection is dropped before the daemon is killed.
        QDBusConnection::disconnectFromBus(QStringLiteral("activatable-bus"));
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    QString address() const { return m_address; }
    // For an existing name, connectToBus returns the existing connection. So the controller and
    // the StartServiceByName call below share one connection.
    QDBusConnection connection() const {
        return QDBusConnection::connectToBus(m_address, QStringLiteral("activatable-bus"));
    }
    QString marker() const { return m_folder.filePath(QStringLiteral("spotify-started")); }

private:
    static void writeFile(const QString& path, const QString& text) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

// rhythmbox is playing and Spotify is only activatable. Pausing and resuming must reach rhythmbox,
// and the marker must stay absent, showing that no call auto-started Spotify.
TEST(MediaPausingActivation, NoPlayerIsEverStarted) {
    ActivatableBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeClock clock;
    SystemMediaController media(bus.connection(), clock);
    FakeMprisPlayer rhythmbox(bus.address(), QStringLiteral("rhythmbox"), playing);
    ASSERT_TRUE(rhythmbox.isOnBus());

    EXPECT_TRUE(awaitBlocking(media.pauseIfPlaying()));
    awaitBlocking(media.resume());
    EXPECT_THAT(controlCalls(rhythmbox), ElementsAre("Pause", "Play"));
    EXPECT_FALSE(QFile::exists(bus.marker())) << "Spotify was started";

    // The bus does start Spotify when asked to: the check above could have failed.
    QDBusMessage start = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
    // The flags argument is 0. The call is sent without waiting for a reply, and the marker
    // appearing shows that the daemon ran the Exec line.
    start << QStringLiteral("org.mpris.MediaPlayer2.spotify") << 0u;
    bus.connection().asyncCall(start);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(bus.marker()); }));
}

} // namespace
