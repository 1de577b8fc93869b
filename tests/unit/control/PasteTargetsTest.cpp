/*
 * Checks the window-class helpers together against one table. For each window class it tests
 * whether the class matches a remote-desktop viewer and by which name and prefix, whether it needs
 * a clipboard sync, which paste keystroke it takes and whether it is a terminal. A separate test
 * covers the case where no window has focus.
 */
#include "control/PasteTargets.h"

#include <gmock/gmock.h>

using namespace parlino;

namespace {

struct TargetCase {
    WindowClass window;
    const char* remoteName;   // the name that matched as a remote desktop, nullptr for none
    const char* remotePrefix; // the prefix it matched, "" for an exact match
    // Whether needsClipboardSync must hold for the window.
    bool clipboardSync;
    PasteKeystroke keystroke;
};
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.window.instance.toStdString() << "/" << c.window.className.toStdString();
}

class PasteTargets : public ::testing::TestWithParam<TargetCase> {};

// A match reports the part of the window class it matched, as spelled in the window, along with
// the lower-case prefix when no exact name matched.
TEST_P(PasteTargets, ClassifiesTheWindow) {
    const TargetCase& c = GetParam();
    const std::optional<RemoteDesktopMatch> match = matchRemoteDesktop(c.window);
    if (c.remoteName) {
        ASSERT_TRUE(match);
        EXPECT_EQ(match->name, QString::fromUtf8(c.remoteName));
        EXPECT_EQ(match->prefix, QString::fromUtf8(c.remotePrefix));
    } else {
        EXPECT_FALSE(match) << qPrintable(match->name);
    }
    EXPECT_EQ(needsClipboardSync(c.window), c.clipboardSync);
    EXPECT_EQ(pasteKeystrokeFor(c.window), c.keystroke);
    // Every terminal in the table pastes with something other than Ctrl+V, so the expected
    // keystroke also decides whether isTerminal must hold.
    EXPECT_EQ(isTerminal(c.window), c.keystroke != PasteKeystroke::ctrlV);
}

const WindowClass rustDesk{"rustdesk", "Rustdesk"};

// Matching ignores case, so "TeamViewer.exe" matches the prefix "teamviewer". A name must equal a
// whole part or begin with a prefix, so "xtermish" is not a terminal and "my-remmina-notes", which
// only contains a viewer name, is no remote desktop.
INSTANTIATE_TEST_SUITE_P(
    WindowClasses, PasteTargets,
    ::testing::Values(
        // Remote-desktop viewers, exact names in either part and any capitalisation.
        TargetCase{{"TeamViewer", "TeamViewer"}, "TeamViewer", "", false, PasteKeystroke::ctrlV},
        TargetCase{{"remmina", "org.remmina.Remmina"}, "remmina", "", false, PasteKeystroke::ctrlV},
        TargetCase{{"main", "Vncviewer"}, "Vncviewer", "", false, PasteKeystroke::ctrlV},
        TargetCase{{"xfreerdp", "xfreerdp"}, "xfreerdp", "", false, PasteKeystroke::ctrlV},
        // Prefixes, tested after the exact names.
        TargetCase{{"TeamViewer.exe", "TeamViewer.exe"},
                   "TeamViewer.exe",
                   "teamviewer",
                   false,
                   PasteKeystroke::ctrlV},
        TargetCase{{"anydesk-session", "AnyDeskSession"},
                   "anydesk-session",
                   "anydesk",
                   false,
                   PasteKeystroke::ctrlV},
        // Clipboard-synchronising viewers are not remote desktops.
        TargetCase{rustDesk, nullptr, "", true, PasteKeystroke::ctrlV},
        // Terminals and their paste keystrokes.
        TargetCase{{"xterm", "XTerm"}, nullptr, "", false, PasteKeystroke::shiftInsert},
        TargetCase{{"urxvt", "URxvt"}, nullptr, "", false, PasteKeystroke::shiftInsert},
        TargetCase{{"gnome-terminal-server", "Gnome-terminal"},
                   nullptr,
                   "",
                   false,
                   PasteKeystroke::ctrlShiftV},
        TargetCase{{"konsole", "konsole"}, nullptr, "", false, PasteKeystroke::ctrlShiftV},
        TargetCase{{"Alacritty", "Alacritty"}, nullptr, "", false, PasteKeystroke::ctrlShiftV},
        TargetCase{{"st-256color", "st-256color"}, nullptr, "", false, PasteKeystroke::ctrlShiftV},
        // Ordinary applications, including names that merely contain a table entry.
        TargetCase{{"gedit", "Gedit"}, nullptr, "", false, PasteKeystroke::ctrlV},
        TargetCase{{"firefox", "firefox"}, nullptr, "", false, PasteKeystroke::ctrlV},
        TargetCase{{"xtermish", "Xtermish"}, nullptr, "", false, PasteKeystroke::ctrlV},
        TargetCase{{"my-remmina-notes", "Notes"}, nullptr, "", false, PasteKeystroke::ctrlV}));

// With no focused window, the helpers treat the target as an ordinary application.
TEST(PasteTargets, NoWindowPastesWithCtrlV) {
    EXPECT_EQ(pasteKeystrokeFor(std::nullopt), PasteKeystroke::ctrlV);
    EXPECT_FALSE(isTerminal(std::nullopt));
}

} // namespace
