// The tray panel's update card with the card's state chosen: shown only for a found release, its
// title, the release-notes button only with notes, and each button's call.
#include "support/WaitFor.h"
#include "ui/ClickSupport.h"
#include "ui/UpdateCardViewModel.h"
#include "ui/panel/PanelTestSupport.h"

#include <QQuickItem>
#include <QTest>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using parlino::MenuBarPanel;
using parlino::UpdateNotice;
using parlino::testing::findItem;
using parlino::testing::waitUntil;

namespace {

class UpdateCardTest : public parlino::testing::PanelTest {
protected:
    // Opens the panel anchored to a 24x24 icon rectangle at (600, 0) and waits until the window is
    // on screen, so every test starts from a visible panel.
    UpdateCardTest() {
        panel = makePanel();
        panel->open(QRect(600, 0, 24, 24));
        EXPECT_TRUE(waitUntil([&] { return panel->window()->isExposed(); }));
        // The predicate is never true, so this is a fixed 300 ms pause that keeps the event loop
        // running; its result is ignored.
        waitUntil([] { return false; }, 300ms); // the fade-in ends
    }
    // Destroys the panel while the update card, clock and fixture it points at still exist.
    ~UpdateCardTest() override { panel.reset(); }

    QQuickItem* item(const char* name) const {
        return findItem(panel->window()->rootObject(), QString::fromLatin1(name));
    }
    // Hiding counts as done once the card is invisible. Showing also waits for opacity above 0.99,
    // so checks run after the fade-in. Both give up after 2 s.
    bool cardSettles(bool shown) {
        return waitUntil(
            [&] {
                QQuickItem* found = item("updateCard");
                return found->isVisible() == shown && (!shown || found->opacity() > 0.99);
            },
            2s);
    }
    // Settling after the click lets the button's handler run before the counters are read.
    void click(const char* name) {
        parlino::testing::clickItem(panel->window(), item(name));
        settle();
    }

    std::unique_ptr<MenuBarPanel> panel;
};

TEST_F(UpdateCardTest, HiddenUntilAReleaseIsFoundThenInstallOpensTheDownload) {
    EXPECT_TRUE(cardSettles(false));
    // Recorded before a release exists, so the later check shows that the card adds height to the
    // window.
    const int heightWithout = panel->window()->height();

    // The second field is false here and true in the notes test, where the release-notes button
    // appears.
    updateCard.setNotice(UpdateNotice{QStringLiteral("1.4.0"), false});
    ASSERT_TRUE(cardSettles(true));
    EXPECT_EQ(item("updateTitle")->property("text").toString(),
              QStringLiteral("Update 1.4.0 available"));
    EXPECT_EQ(item("installUpdateButton")->property("text").toString(), QStringLiteral("Install"));
    EXPECT_FALSE(item("releaseNotesButton")->isVisible());
    EXPECT_TRUE(waitUntil([&] { return panel->window()->height() > heightWithout; }));
    // Between the history's place and the shortcut hint.
    EXPECT_LT(item("updateCard")->y(), item("shortcutHint")->y());
    EXPECT_GT(item("updateCard")->y(), item("statusCard")->y());

    click("installUpdateButton");
    EXPECT_EQ(calls.openDownload, 1);
    EXPECT_EQ(calls.openReleaseNotes, 0);

    // Clearing the notice must hide the card again.
    updateCard.setNotice(std::nullopt);
    EXPECT_TRUE(cardSettles(false));
}

TEST_F(UpdateCardTest, ReleaseNotesOnlyWhenTheReleaseHasThem) {
    updateCard.setNotice(UpdateNotice{QStringLiteral("2.0"), true});
    ASSERT_TRUE(cardSettles(true));
    ASSERT_TRUE(item("releaseNotesButton")->isVisible());
    EXPECT_EQ(item("releaseNotesButton")->property("text").toString(),
              QStringLiteral("Release Notes"));
    click("releaseNotesButton");
    EXPECT_EQ(calls.openReleaseNotes, 1);
    EXPECT_EQ(calls.openDownload, 0);
}

} // namespace
