/*
 * Checks the pure decision functions in the panel namespace, which map an AppStatus or a few flags
 * to what the menu bar panel shows. These cover the status dot colour, spinner, attention card,
 * progress line, model button, keyboard-access text, shortcut hint, history row marks and
 * dividers, and where the panel opens on screen. Most tests are table-driven, with SCOPED_TRACE
 * naming the case so a failing row can be found.
 */
#include "ui/MenuBarPanelRules.h"
#include "ui/BrandPalette.h"

#include <gmock/gmock.h>

using parlino::AppStatus;
using Kind = parlino::AppStatus::Kind;
namespace panel = parlino::panel;

namespace {

// Every status, each with the panel's decisions about it.
struct StatusCase {
    Kind kind;
    panel::StatusColor color;
    bool spinner;
    // Which attention card the panel shows for this kind, if any.
    panel::AttentionCard card;
};

// Only the three needs-something kinds that point the user to a device or permission get a card;
// error is red without one. Spinners appear only for loadingModel, downloading, starting and
// refining.
const StatusCase statusCases[] = {
    {Kind::needsModelDownload, panel::StatusColor::yellow, false, panel::AttentionCard::none},
    {Kind::loadingModel, panel::StatusColor::yellow, true, panel::AttentionCard::none},
    {Kind::downloading, panel::StatusColor::yellow, true, panel::AttentionCard::none},
    {Kind::ready, panel::StatusColor::green, false, panel::AttentionCard::none},
    {Kind::error, panel::StatusColor::red, false, panel::AttentionCard::none},
    {Kind::starting, panel::StatusColor::yellow, true, panel::AttentionCard::none},
    {Kind::needsAccessibility, panel::StatusColor::red, false,
     panel::AttentionCard::keyboardAccess},
    {Kind::needsMicrophone, panel::StatusColor::red, false, panel::AttentionCard::microphone},
    {Kind::noInputDevice, panel::StatusColor::red, false, panel::AttentionCard::noInputDevice},
    {Kind::recording, panel::StatusColor::sky, false, panel::AttentionCard::none},
    {Kind::finishing, panel::StatusColor::orange, false, panel::AttentionCard::none},
    {Kind::refining, panel::StatusColor::orange, true, panel::AttentionCard::none},
    {Kind::cancelled, panel::StatusColor::orange, false, panel::AttentionCard::none},
    {Kind::noSpeech, panel::StatusColor::orange, false, panel::AttentionCard::none},
    {Kind::recovered, panel::StatusColor::green, false, panel::AttentionCard::none},
};

TEST(MenuBarPanelRules, EachStatusHasItsDotColourSpinnerAndCard) {
    for (const StatusCase& c : statusCases) {
        SCOPED_TRACE(AppStatus::kindName(c.kind).toStdString());
        EXPECT_EQ(panel::statusColorFor(c.kind), c.color);
        EXPECT_EQ(panel::showsSpinner(c.kind), c.spinner);
        EXPECT_EQ(panel::attentionCardFor(c.kind), c.card);
    }
}

// sky is taken from BrandPalette, so it follows any change there; the other four are fixed RGB
// values.
TEST(MenuBarPanelRules, DotColoursAreTheDarkSchemeStandardsAndTheBrandSky) {
    EXPECT_EQ(panel::colorOf(panel::StatusColor::sky), parlino::BrandPalette::sky());
    EXPECT_EQ(panel::colorOf(panel::StatusColor::green), QColor(0x30, 0xd1, 0x58));
    EXPECT_EQ(panel::colorOf(panel::StatusColor::red), QColor(0xff, 0x45, 0x3a));
    EXPECT_EQ(panel::colorOf(panel::StatusColor::yellow), QColor(0xff, 0xd6, 0x0a));
    EXPECT_EQ(panel::colorOf(panel::StatusColor::orange), QColor(0xff, 0x9f, 0x0a));
}

// A download is determinate as soon as its fraction is above zero (0.004 already counts); zero or
// a negative fraction gives the indeterminate line. Every other status gets no line.
TEST(MenuBarPanelRules, OnlyADownloadShowsAProgressLineDeterminateOnceItHasProgress) {
    struct Case {
        AppStatus status;
        panel::ProgressLine line;
    };
    const Case cases[] = {
        {AppStatus::downloading("Whisper", 0.0), panel::ProgressLine::indeterminate},
        {AppStatus::downloading("Whisper", -0.5), panel::ProgressLine::indeterminate},
        {AppStatus::downloading("Whisper", 0.004), panel::ProgressLine::determinate},
        {AppStatus::downloading("Whisper", 0.42), panel::ProgressLine::determinate},
        {AppStatus::downloading("Whisper", 1.0), panel::ProgressLine::determinate},
        {AppStatus::loadingModel("Whisper"), panel::ProgressLine::none},
        {AppStatus::ready("Whisper"), panel::ProgressLine::none},
        {AppStatus::plain(Kind::starting), panel::ProgressLine::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.displayText().toStdString());
        EXPECT_EQ(panel::progressLineFor(c.status), c.line);
    }
}

// A retry is offered only for error while not recording; the table's comment gives the reason.
// needsModelDownload gives the download button, and every other listed kind gives none.
TEST(MenuBarPanelRules, RetryModelLoadOnlyForAnErrorOutsideARecording) {
    struct Case {
        Kind kind;
        bool isRecording;
        panel::ModelButton button;
    };
    const Case cases[] = {
        {Kind::needsModelDownload, false, panel::ModelButton::downloadModel},
        {Kind::error, false, panel::ModelButton::retryModelLoad},
        // A stop's transcription error: the model works; a retry would unload it.
        {Kind::error, true, panel::ModelButton::none},
        {Kind::ready, false, panel::ModelButton::none},
        {Kind::downloading, false, panel::ModelButton::none},
        {Kind::loadingModel, false, panel::ModelButton::none},
        {Kind::needsAccessibility, false, panel::ModelButton::none},
        {Kind::noInputDevice, false, panel::ModelButton::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AppStatus::kindName(c.kind).toStdString() + (c.isRecording ? " rec" : ""));
        EXPECT_EQ(panel::modelButtonFor(c.kind, c.isRecording), c.button);
    }
    // ModelButton::none has an empty title, so callers can tell there is no button.
    EXPECT_EQ(panel::modelButtonTitle(panel::ModelButton::downloadModel), "Download Model");
    EXPECT_EQ(panel::modelButtonTitle(panel::ModelButton::retryModelLoad), "Retry Model Load");
    EXPECT_EQ(panel::modelButtonTitle(panel::ModelButton::none), "");
}

// registered reads the same as none. unavailable has its own text. With the second flag set, the
// none text becomes the shortcutTaken text, while unavailable keeps its own.
TEST(MenuBarPanelRules, TheKeyboardCardSaysWhyTheLastAttemptFailed) {
    const QString standing = panel::keyboardAccessMessage(panel::KeyboardAccessAttempt::none);
    EXPECT_EQ(panel::keyboardAccessMessage(panel::KeyboardAccessAttempt::registered), standing);
    EXPECT_THAT(
        panel::keyboardAccessMessage(panel::KeyboardAccessAttempt::shortcutTaken).toStdString(),
        ::testing::HasSubstr("Another application holds this shortcut"));
    EXPECT_NE(panel::keyboardAccessMessage(panel::KeyboardAccessAttempt::unavailable), standing);
    // While another application holds the shortcut, the standing text says so.
    EXPECT_EQ(panel::keyboardAccessMessage(panel::KeyboardAccessAttempt::none, true),
              panel::keyboardAccessMessage(panel::KeyboardAccessAttempt::shortcutTaken));
    EXPECT_EQ(panel::keyboardAccessMessage(panel::KeyboardAccessAttempt::unavailable, true),
              panel::keyboardAccessMessage(panel::KeyboardAccessAttempt::unavailable));
    EXPECT_FALSE(standing.contains(QStringLiteral("Accessibility")));
}

// shortcutHintFor switches all three fields together: when the shortcut is not taken it shows the
// paste action with cancel and no warning, and when taken it shows the held-by text, no cancel and
// a warning.
TEST(MenuBarPanelRules, TheShortcutHintWarnsWhileAnotherApplicationHoldsTheShortcut) {
    struct Case {
        bool taken;
        const char* action;
        bool showsCancel;
        bool warns;
    };
    for (const Case& c : {Case{false, "again to paste", true, false},
                          Case{true, "is held by another application", false, true}}) {
        SCOPED_TRACE(c.taken);
        const panel::ShortcutHint hint = panel::shortcutHintFor(c.taken);
        EXPECT_EQ(hint.action, QString::fromLatin1(c.action));
        EXPECT_EQ(hint.showsCancel, c.showsCancel);
        EXPECT_EQ(hint.warns, c.warns);
    }
}

// A row is marked copied only when its index equals the copied index; nullopt marks every row
// copy. A divider follows every row except the last, so n rows get n-1 dividers.
TEST(MenuBarPanelRules, HistoryMarksTheCopiedRowAndDividesAllButTheLast) {
    EXPECT_EQ(panel::historySymbolFor(std::nullopt, 0), panel::HistorySymbol::copy);
    EXPECT_EQ(panel::historySymbolFor(2, 2), panel::HistorySymbol::copied);
    EXPECT_EQ(panel::historySymbolFor(2, 1), panel::HistorySymbol::copy);
    struct Case {
        int rowCount;
        int dividers;
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{5, 4}}) {
        int dividers = 0;
        for (int row = 0; row < c.rowCount; ++row)
            dividers += panel::showsDividerAfter(row, c.rowCount) ? 1 : 0;
        EXPECT_EQ(dividers, c.dividers) << c.rowCount;
        EXPECT_FALSE(panel::showsDividerAfter(c.rowCount - 1, c.rowCount));
    }
}

// The screen is 1280×800 and the panel 350×400. In the top bar case, the anchor's centre x is 611,
// since QRect's centre of 600..623 rounds down, and minus the half-width 175 that gives 436. The
// top, 30, is 6 below the anchor's bottom edge at 24. In the bottom bar case, 776-400-6=370. In
// the top-right case, 1086 is clamped to 1280-350=930, and in the bottom-left case a negative x is
// clamped to 0. With no anchor, the panel's x is the cursor's 700 minus 175, and its top is 17,
// seven below the cursor.
TEST(MenuBarPanelRules, ThePanelOpensAtTheIconOrTheCursorAndStaysOnTheScreen) {
    const QRect screen(0, 0, 1280, 800);
    const QSize size(350, 400);
    struct Case {
        const char* what;
        QRect anchor;
        QPoint cursor;
        QRect expected;
    };
    const Case cases[] = {
        // Icon in a top bar: below it, centred on it.
        {"top bar", QRect(600, 0, 24, 24), {}, QRect(436, 30, 350, 400)},
        // Icon in a bottom bar: above it.
        {"bottom bar", QRect(600, 776, 24, 24), {}, QRect(436, 370, 350, 400)},
        // Icon near the right edge: moved left onto the screen.
        {"top right", QRect(1250, 0, 24, 24), {}, QRect(930, 30, 350, 400)},
        {"bottom left", QRect(2, 776, 24, 24), {}, QRect(0, 370, 350, 400)},
        // No geometry from the tray host: at the cursor.
        {"cursor", QRect(), QPoint(700, 10), QRect(525, 17, 350, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(panel::panelGeometry(c.anchor, c.cursor, size, screen), c.expected);
    }
    // Taller than the screen: the top stays visible.
    EXPECT_EQ(panel::panelGeometry(QRect(600, 776, 24, 24), {}, QSize(350, 900), screen).top(), 0);
}

} // namespace
