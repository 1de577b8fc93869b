// The tray panel's update card fed by the real update checker against a loopback HTTPS server:
// it shows what the newest check found, and its buttons open the release's links.
#include "app/UpdateCard.h"
#include "app/update/AppUpdateChecker.h"
#include "app/update/UrlOpener.h"
#include "https/LoopbackHttpsServer.h"
#include "support/WaitFor.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace parlino;
using namespace parlino::testing;

namespace {

class RecordingUrlOpener final : public UrlOpener {
public:
    void open(const QUrl& url) override { opened.append(url.toString()); }
    QStringList opened;
};

HttpResponse manifest(const QByteArray& body) {
    return {200, "OK", {{"Content-Type", "application/json"}}, body};
}

TEST(UpdateCardWiring, TheCardShowsTheNewestOutcomeAndOpensTheReleaseLinks) {
    LoopbackHttpsServer server;
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("Parlino.conf")), QSettings::IniFormat);
    RecordingUrlOpener opener;
    UpdateCheckerOptions options;
    options.manifestURL = QUrl(server.baseUrl().toString() + QStringLiteral("/latest.json"));
    options.latestDownloadURL = QUrl(QStringLiteral("https://downloads.example.com/latest"));
    options.currentVersion = QStringLiteral("1.3.9");
    AppUpdateChecker checker(store, opener, options);
    const auto card = makeUpdateCard(checker);
    EXPECT_FALSE(card->shown());

    server.enqueue(manifest(R"({"version":"v1.4.0","download_url":"https://d.example/all",)"
                            R"("downloads":{"linux":"https://d.example/linux"},)"
                            R"("release_notes_url":"https://d.example/notes"})"));
    auto first = checker.checkForUpdates(true);
    awaitBlocking(first);
    ASSERT_TRUE(card->shown());
    EXPECT_EQ(card->title(), QStringLiteral("Update 1.4.0 available"));
    EXPECT_TRUE(card->showsReleaseNotes());
    card->install();
    card->openReleaseNotes();
    EXPECT_EQ(opener.opened, QStringList({QStringLiteral("https://d.example/linux"),
                                          QStringLiteral("https://d.example/notes")}));

    // A later check by the user that finds nothing newer takes the card away.
    server.enqueue(manifest(R"({"version":"1.3.9","download_url":"https://d.example/all"})"));
    auto second = checker.checkForUpdates(false);
    awaitBlocking(second);
    EXPECT_FALSE(card->shown());
    card->install();
    EXPECT_EQ(opener.opened.size(), 2);
}

} // namespace
