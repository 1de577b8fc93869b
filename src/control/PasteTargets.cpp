/*
 * Classifies the focused window by its WM_CLASS instance and class names against fixed tables.
 * Remote-desktop viewers are matched by exact name and then by prefix, and viewers that need a
 * clipboard-sync pause by prefix. Terminal emulators are looked up with the keystroke each pastes
 * with. pasteKeystrokeFor and isTerminal share one terminal lookup, so a window counts as a
 * terminal exactly when its keystroke comes from that table. lineBreaksAsSpaces uses no table and
 * prepares text for a terminal.
 */
#include "control/PasteTargets.h"

#include <array>
#include <string_view>

namespace parlino {
namespace {

using namespace std::string_view_literals;

// Lower-case instance or class names, matched exactly.
constexpr std::array remoteDesktopNames = {
    // The Linux clients of the commercial remote-desktop products.
    "teamviewer"sv, "anydesk"sv, "parsecd"sv, "parsec"sv, "splashtop-business"sv,
    "splashtop business"sv, "srstreamer"sv,
    // Common Linux viewers: RDP, VNC, SPICE, NX, X2Go, Citrix, Horizon.
    "remmina"sv, "org.remmina.remmina"sv, "vinagre"sv, "org.gnome.connections"sv,
    "gnome-connections"sv, "krdc"sv, "org.kde.krdc"sv, "xfreerdp"sv, "sdl-freerdp"sv, "rdesktop"sv,
    "vncviewer"sv, "xvncviewer"sv, "xtightvncviewer"sv, "tigervnc"sv, "realvnc-vncviewer"sv,
    "ssvncviewer"sv, "virt-viewer"sv, "remote-viewer"sv, "spicy"sv, "nxplayer.bin"sv, "nxplayer"sv,
    "x2goclient"sv, "wfica"sv, "vmware-view"sv, "thincast-client"sv};

// Tested in this order, after the exact names.
constexpr std::array remoteDesktopPrefixes = {"teamviewer"sv, "anydesk"sv};

// needsClipboardSync returns true for a window whose instance or class name begins with one of
// these prefixes. These names are never looked up exactly.
constexpr std::array clipboardSyncPrefixes = {"rustdesk"sv};

struct TerminalEntry {
    std::string_view name;
    PasteKeystroke keystroke;
};

// terminalEntryFor scans this table from the top and stops at the first entry equal to either
// name, so a name listed twice would get its first keystroke.
constexpr std::array terminals = {
    // Terminals whose Shift+Insert pastes the primary selection and that have no clipboard
    // paste key by default.
    TerminalEntry{"xterm", PasteKeystroke::shiftInsert},
    TerminalEntry{"uxterm", PasteKeystroke::shiftInsert},
    TerminalEntry{"urxvt", PasteKeystroke::shiftInsert},
    TerminalEntry{"rxvt", PasteKeystroke::shiftInsert},
    TerminalEntry{"rxvt-unicode", PasteKeystroke::shiftInsert},
    TerminalEntry{"aterm", PasteKeystroke::shiftInsert},
    TerminalEntry{"eterm", PasteKeystroke::shiftInsert},
    TerminalEntry{"mlterm", PasteKeystroke::shiftInsert},
    // Terminals that paste the clipboard on Ctrl+Shift+V.
    TerminalEntry{"gnome-terminal", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"gnome-terminal-server", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"kgx", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"org.gnome.console", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"ptyxis", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"org.gnome.ptyxis", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"konsole", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"org.kde.konsole", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"yakuake", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"xfce4-terminal", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"mate-terminal", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"lxterminal", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"qterminal", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"terminator", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"tilix", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"com.gexperts.tilix", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"alacritty", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"kitty", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"wezterm", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"org.wezfurlong.wezterm", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"ghostty", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"com.mitchellh.ghostty", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"st", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"st-256color", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"sakura", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"guake", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"tilda", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"terminology", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"termite", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"roxterm", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"deepin-terminal", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"io.elementary.terminal", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"cool-retro-term", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"hyper", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"tabby", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"contour", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"com.raggesilver.blackbox", PasteKeystroke::ctrlShiftV},
    TerminalEntry{"dev.warp.warp", PasteKeystroke::ctrlShiftV},
};

// Whole-string equality that ignores case. The entry is viewed as Latin-1 without copying, so an
// entry that differs only in capitals matches, while a longer or shorter name never does.
bool sameName(const QString& name, std::string_view entry) {
    return name.compare(QLatin1String(entry.data(), qsizetype(entry.size())),
                        Qt::CaseInsensitive) == 0;
}

bool hasPrefix(const QString& name, std::string_view prefix) {
    return name.startsWith(QLatin1String(prefix.data(), qsizetype(prefix.size())),
                           Qt::CaseInsensitive);
}

// Returns the first terminal entry equal to the instance or the class name, or null for no window
// or no match. The pointer refers into the static table, so it stays valid.
const TerminalEntry* terminalEntryFor(const std::optional<WindowClass>& window) {
    if (!window)
        return nullptr;
    for (const TerminalEntry& terminal : terminals)
        if (sameName(window->instance, terminal.name) || sameName(window->className, terminal.name))
            return &terminal;
    return nullptr;
}

} // namespace

// Exact names are tried before any prefix, and the instance before the class name. The returned
// name is the window's own string, with its own capitalisation. For example, an instance equal to
// an upper-case table name yields that instance and an empty prefix. An instance made of a table
// prefix plus a suffix, with no exact hit on either name, yields the instance and the prefix as
// written in the table.
std::optional<RemoteDesktopMatch> matchRemoteDesktop(const WindowClass& window) {
    for (const QString& name : {window.instance, window.className})
        for (std::string_view entry : remoteDesktopNames)
            if (sameName(name, entry))
                return RemoteDesktopMatch{name, {}};
    // Here prefix order outranks name order: the first prefix is tried on both names before the
    // second prefix is tried on either.
    for (std::string_view prefix : remoteDesktopPrefixes)
        for (const QString& name : {window.instance, window.className})
            if (hasPrefix(name, prefix))
                return RemoteDesktopMatch{name, QString::fromLatin1(prefix)};
    return std::nullopt;
}

// True when either name begins with a clipboard-sync prefix, ignoring case. The exact-name table
// is not consulted.
bool needsClipboardSync(const WindowClass& window) {
    for (std::string_view prefix : clipboardSyncPrefixes)
        if (hasPrefix(window.instance, prefix) || hasPrefix(window.className, prefix))
            return true;
    return false;
}

PasteKeystroke pasteKeystrokeFor(const std::optional<WindowClass>& window) {
    const TerminalEntry* terminal = terminalEntryFor(window);
    // Any window missing from the terminal table, and a missing window too, falls back to Ctrl+V.
    return terminal ? terminal->keystroke : PasteKeystroke::ctrlV;
}

bool isTerminal(const std::optional<WindowClass>& window) {
    return terminalEntryFor(window) != nullptr;
}

// Worked example: a, CR, LF, LF, b gives "a b". The first break character appends one space and
// sets inBreak, which stops the following breaks from adding more. Breaks at the start or end
// leave a leading or trailing space.
QString lineBreaksAsSpaces(const QString& text) {
    QString line;
    line.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        const bool lineBreak = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        if (!lineBreak)
            line.append(c);
        else if (!inBreak)
            line.append(QLatin1Char(' '));
        inBreak = lineBreak;
    }
    return line;
}

} // namespace parlino
