/*
 * Checks the recording overlay's pure presentation and layout rules: how audio levels become
 * thirty bar heights, how elapsed time is written, which icon, colour, title and controls each
 * status gets, and how the live-text line is cut to its newest whole words. It also checks where
 * the overlay window rests on a screen, how a drag is kept on it and which screen is chosen. The
 * geometry tests hold a window rectangle and turn it into the card's by translating cardRect by
 * the window's top left.
 */
#include "ui/RecordingOverlayRules.h"
#include "ui/BrandPalette.h"

#include <gmock/gmock.h>

#include <limits>

using namespace std::chrono_literals;
using parlino::AppStatus;
namespace overlay = parlino::overlay;

namespace {

// Levels 0.01, 0.02 and so on up to count/100, each position told apart by its value.
QList<float> ramp(int count) {
    QList<float> levels;
    for (int i = 1; i <= count; ++i)
        levels.append(float(i) / 100.0f);
    return levels;
}

TEST(RecordingOverlayRules, NormalizedLevelsAreThirtyWithTheNewestAtTheRight) {
    struct Case {
        int given;
        int leadingZeros;
        float first; // the first value after the zeros
    };
    // Fewer than 30 levels are padded with zeros on the left, and more than 30 keep the last 30,
    // so 45 levels start at the 16th, 0.16.
    for (const Case c : {Case{0, 30, 0.0f}, Case{1, 29, 0.01f}, Case{12, 18, 0.01f},
                         Case{30, 0, 0.01f}, Case{45, 0, 0.16f}}) {
        SCOPED_TRACE(c.given);
        const QList<float> levels = ramp(c.given);
        const QList<float> normalized = overlay::normalizedLevels(levels);
        ASSERT_EQ(normalized.size(), 30);
        for (int i = 0; i < c.leadingZeros; ++i)
            EXPECT_EQ(normalized[i], 0.0f) << i;
        if (c.given > 0) {
            EXPECT_FLOAT_EQ(normalized[c.leadingZeros], c.first);
            // The last level given ends up in the last slot.
            EXPECT_EQ(normalized.last(), levels.last());
        }
    }
}

TEST(RecordingOverlayRules, BarHeightIsTheLevelTimes48AtLeast4) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float level;
        double height;
    };
    // Height is level × 48 held between 4 and 48: 0.0834 gives 4.0032, just above the floor, 1.7
    // stops at 48, and negative, NaN and infinite levels fall to 4.
    for (const Case c : {Case{0.5f, 24.0}, Case{0.05f, 4.0}, Case{0.0f, 4.0}, Case{0.25f, 12.0},
                         Case{1.0f, 48.0}, Case{0.0834f, 4.0032}, Case{1.7f, 48.0},
                         Case{-0.3f, 4.0}, Case{nan, 4.0}, Case{inf, 4.0}}) {
        SCOPED_TRACE(c.level);
        EXPECT_NEAR(overlay::levelBarHeight(c.level), c.height, 1e-4);
    }
}

// Twelve levels fill the rightmost 12 of 30 bars, so level i lands at bar 18 + i and the 18 bars
// before them take the 4-pixel minimum.
TEST(RecordingOverlayRules, TwelveLevelsLeaveTheEighteenLeftmostBarsAtTheMinimum) {
    const QList<float> levels = {0.5f, 0.1f, 0.2f, 0.3f, 0.4f,  0.6f,
                                 0.7f, 0.8f, 0.9f, 1.0f, 0.05f, 0.25f};
    const QList<double> heights = overlay::levelBarHeights(levels);
    ASSERT_EQ(heights.size(), 30);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(heights[i], 4.0) << i;
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(heights[18 + i], std::max(levels[i] * 48.0, 4.0), 1e-4) << i;
}

TEST(RecordingOverlayRules, ElapsedTimeShowsMinutesAndTwoDigitSeconds) {
    struct Case {
        std::chrono::milliseconds elapsed;
        const char* text;
    };
    // Seconds are cut, not rounded: 59.999 s reads 0:59 and 999 ms reads 0:00. Minutes do not
    // become hours, so 3605 s is 60:05, and negative time reads 0:00.
    for (const Case c : {Case{0ms, "0:00"}, Case{9s, "0:09"}, Case{75s, "1:15"},
                         Case{600s, "10:00"}, Case{59'999ms, "0:59"}, Case{60s, "1:00"},
                         Case{3600s + 5s, "60:05"}, Case{-5s, "0:00"}, Case{999ms, "0:00"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(overlay::elapsedTimeText(c.elapsed), QString::fromLatin1(c.text));
    }
}

TEST(RecordingOverlayRules, EachStatusHasItsIconColourTitleControlsAndLowerRow) {
    using K = AppStatus::Kind;
    using overlay::HeaderAccessory;
    using overlay::StatusIcon;
    // The lower row for every status but recording, which has none, and refining, which has its
    // own text.
    const QString local = QStringLiteral("Transcribing securely on this computer");
    struct Case {
        K status;
        StatusIcon icon;
        QColor accent;
        const char* title;
        HeaderAccessory accessory;
        bool levelMeter;
        QString lowerText;
        bool pulses;
    };
    const Case cases[] = {
        {K::recording, StatusIcon::microphone, parlino::BrandPalette::sky(), "Listening",
         HeaderAccessory::timerAndCancel, true, QString(), true},
        {K::finishing, StatusIcon::magnifier, parlino::BrandPalette::mint(), "Finalizing",
         HeaderAccessory::none, false, local, false},
        {K::refining, StatusIcon::sparkles, parlino::BrandPalette::sky(), "Polishing",
         HeaderAccessory::useLocal, false,
         QStringLiteral("Local text is safe in your clipboard \u00b7 Return skips AI"), false},
        // Any other status: the listening look without controls or meter.
        {K::ready, StatusIcon::microphone, parlino::BrandPalette::sky(), "Listening",
         HeaderAccessory::none, false, local, false},
        {K::cancelled, StatusIcon::microphone, parlino::BrandPalette::sky(), "Listening",
         HeaderAccessory::none, false, local, false},
        {K::error, StatusIcon::microphone, parlino::BrandPalette::sky(), "Listening",
         HeaderAccessory::none, false, local, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AppStatus::kindName(c.status).toStdString());
        const overlay::Presentation p = overlay::presentationFor(c.status);
        EXPECT_EQ(p.icon, c.icon);
        EXPECT_EQ(p.accent, c.accent);
        EXPECT_EQ(p.title, QString::fromLatin1(c.title));
        EXPECT_EQ(p.accessory, c.accessory);
        EXPECT_EQ(p.showsLevelMeter, c.levelMeter);
        EXPECT_EQ(p.lowerText, c.lowerText);
        EXPECT_EQ(p.iconPulses, c.pulses);
    }
}

TEST(RecordingOverlayRules, LiveTextShowsOnlyWhileRecordingWithText) {
    using K = AppStatus::Kind;
    struct Case {
        K status;
        const char* text;
        bool shows;
    };
    // Text made only of white space counts as no text, and any status other than recording hides
    // the line.
    for (const Case c : {Case{K::recording, "hello there", true}, Case{K::recording, "", false},
                         Case{K::recording, "  \n", false}, Case{K::finishing, "hello", false},
                         Case{K::refining, "hello", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(overlay::showsLiveText(c.status, QString::fromUtf8(c.text)), c.shows);
    }
}

// One unit of width per character, so the cases read as counts.
TEST(RecordingOverlayRules, TheLiveLineKeepsTheNewestWholeWordsThatFit) {
    // Width is the character count, so the widths below are counts of characters.
    const auto characters = [](const QString& text) { return double(text.size()); };
    // Traced at width 14: "…quarterly numbers" is 18 wide, so only "…numbers" (8) fits. At width
    // 18 the same 18 fits exactly. A single word wider than the width keeps its last characters
    // after the ellipsis, 1 + 7 = 8.
    const struct {
        const char* text;
        double width;
        const char* line;
    } cases[] = {
        {"so the numbers", 14, "so the numbers"},          // fits exactly
        {"so  the\nnumbers ", 14, "so the numbers"},       // white space as one space
        {"so the quarterly numbers", 14, "\u2026numbers"}, // never half a word
        {"so the quarterly numbers", 18, "\u2026quarterly numbers"},
        {"so the extraordinarily", 8, "\u2026inarily"}, // a word too long on its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(overlay::liveTextTail(QString::fromUtf8(c.text), characters, c.width),
                  QString::fromUtf8(c.line));
    }
}

TEST(RecordingOverlayRules, TheCardRestsCentredSixtyPixelsAboveTheBottomOfTheAvailableArea) {
    struct Case {
        QRect available;
    };
    // The last area is 801 wide at x −800: (801 − 380) / 2 = 210 pixels go to the left of the card
    // and 211 to the right.
    for (const Case c : {Case{QRect(0, 0, 1280, 800)}, Case{QRect(0, 0, 1920, 1040)},
                         Case{QRect(1280, 28, 1024, 740)}, Case{QRect(-800, 100, 801, 600)}}) {
        SCOPED_TRACE(c.available.width());
        const QRect window = overlay::restingWindowGeometry(c.available);
        const QRect card = overlay::cardRect(overlay::cardHeight).translated(window.topLeft());
        // The card is 380 × 112 without its live-text line.
        EXPECT_EQ(card.size(), QSize(380, 112));
        // Centred (to the pixel: an odd leftover puts the extra pixel on the right).
        EXPECT_EQ(card.left() - c.available.left(), (c.available.width() - 380) / 2);
        // Rows below the card's last row up to the area's last row: 60.
        EXPECT_EQ(c.available.bottom() - card.bottom(), 60);
        // The window holds the card with its shadow, and the card with its live-text line.
        EXPECT_TRUE(window.contains(card));
        const QRect tallCard = overlay::cardRect(overlay::cardHeight + overlay::liveTextLineHeight)
                                   .translated(window.topLeft());
        EXPECT_TRUE(window.contains(tallCard));
        // The live-text line grows the card upward, so its bottom row does not move.
        EXPECT_EQ(tallCard.bottom(), card.bottom());
        // Room below the card for it to sink while fading out.
        EXPECT_GE(window.bottom() - card.bottom(), int(overlay::fadeOutSink + overlay::fadeInRise));
    }
    // With no area, the window sits at the origin.
    EXPECT_EQ(overlay::restingWindowGeometry(std::nullopt).topLeft(), QPoint(0, 0));
}

// The card as placed on a screen: the window's geometry turned into the card's, with and without
// its live-text line.
QRect placedCard(const QRect& window, bool liveText = false) {
    // Used below with the live-text line, so the tallest card is the one that must stay inside the
    // area.
    return overlay::cardRect(overlay::cardHeight + (liveText ? overlay::liveTextLineHeight : 0))
        .translated(window.topLeft());
}

TEST(RecordingOverlayRules, ADraggedCardKeepsItsDisplacementAndStaysOnTheScreen) {
    const QRect large(0, 0, 1920, 1040);
    const QRect small(1920, 28, 1024, 740);
    struct Case {
        const char* name;
        QRect available;
        QPoint displacement;
        QPoint expectedShift; // of the card from its resting place
    };
    // Traced on the large area: resting left is (1920 − 380) / 2 = 770, so a shift of 770 ends the
    // card at column 1919. The resting bottom is row 979 and the tall card is 134 rows, so −846
    // brings its top to row 0. On the small area, −322 and −546 bring the tall card's corner to
    // (1920, 28).
    const Case cases[] = {
        {"not dragged", large, {0, 0}, {0, 0}},
        {"dragged up and left", large, {-300, -500}, {-300, -500}},
        {"the same on a smaller screen: moved in", small, {-400, -700}, {-322, -546}},
        {"off the right edge: moved in", large, {800, 0}, {770, 0}},
        {"below the bottom: moved in", large, {0, 100}, {0, 60}},
        {"above the top: the live-text line still fits", large, {0, -900}, {0, -846}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect resting = overlay::restingWindowGeometry(c.available);
        const QRect window = overlay::placedWindowGeometry(c.available, c.displacement);
        EXPECT_EQ(window.size(), resting.size());
        EXPECT_EQ(window.topLeft() - resting.topLeft(), c.expectedShift);
        EXPECT_TRUE(c.available.contains(placedCard(window, true)));
        // displacementFromRest turns the placed window back into the clamped shift, not the one
        // asked for.
        EXPECT_EQ(overlay::displacementFromRest(c.available, window.topLeft()), c.expectedShift);
    }
    // An area smaller than the card keeps the card's top left corner in it.
    const QRect tiny(100, 50, 300, 100);
    const QRect card = placedCard(overlay::placedWindowGeometry(tiny, {0, 0}), true);
    EXPECT_EQ(card.topLeft(), tiny.topLeft());
}

TEST(RecordingOverlayRules, TheWorkScreenIsTheFocusedWindowsElseThePointersElseThePrimary) {
    const QList<QRect> screens{QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768),
                               QRect(0, 800, 1280, 800)};
    struct Case {
        const char* name;
        std::optional<QRect> focused;
        std::optional<QPoint> pointer;
        int expected;
    };
    // A window at x 1000–1599 covers 280 columns of screen 0 and 320 of screen 1, so 1 wins. From
    // x 900 it is 380 against 220, so 0 wins. The pointer at (2000, 790) lies below screen 1's 768
    // rows and right of screen 2.
    const Case cases[] = {
        {"the focused window's screen, wherever the pointer", QRect(1400, 100, 500, 400),
         QPoint(10, 10), 1},
        {"a window across two screens: the one it covers most", QRect(1000, 100, 600, 400),
         QPoint(10, 10), 1},
        {"the same, mostly on the first", QRect(900, 100, 600, 400), QPoint(1500, 10), 0},
        {"no focused window: the pointer's screen", std::nullopt, QPoint(300, 1000), 2},
        {"a focused window on no screen: the pointer's", QRect(5000, 0, 100, 100),
         QPoint(1300, 700), 1},
        {"the pointer in a gap between screens: the primary", std::nullopt, QPoint(2000, 790), 0},
        {"neither: the primary", std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(overlay::workScreen(screens, c.focused, c.pointer, 0), c.expected);
    }
    // With no screens at all, the primary index given is returned.
    EXPECT_EQ(overlay::workScreen({}, std::nullopt, QPoint(0, 0), 0), 0);
}

// The input area follows the card's vertical offset, rounded to the nearest pixel: 4.6 gives 5 and
// 4.4 gives 4.
TEST(RecordingOverlayRules, OnlyTheCardWhereItIsDrawnTakesTheMouse) {
    const QRect card = overlay::cardRect(overlay::cardHeight);
    EXPECT_EQ(overlay::cardInputRect(card, 0.0), card);
    EXPECT_EQ(overlay::cardInputRect(card, 10.0), card.translated(0, 10));
    EXPECT_EQ(overlay::cardInputRect(card, 4.6), card.translated(0, 5));
    EXPECT_EQ(overlay::cardInputRect(card, 4.4), card.translated(0, 4));
}

} // namespace
