#pragma once

#include "control/DeliveryPlatform.h"

#include <QString>

#include <optional>

namespace parlino {

// What the focused window's WM_CLASS says about how text is delivered into it. Names are
// compared case-insensitively against both the instance and the class name, because toolkits
// and versions of the same program differ in capitalisation ("Remmina", "org.remmina.Remmina").

// A remote-desktop viewer that was recognised: `name` is the instance or class name that
// matched; `prefix` is the table prefix it begins with, empty for an exact match.
struct RemoteDesktopMatch {
    QString name;
    QString prefix;
};

// Remote-desktop viewers get the text typed: the clipboard may not reach the remote side.
std::optional<RemoteDesktopMatch> matchRemoteDesktop(const WindowClass& window);

// Viewers that synchronise the clipboard to the remote side and need a longer pause before the
// paste keystroke.
bool needsClipboardSync(const WindowClass& window);

// The keystroke the window pastes with: Ctrl+V, except in terminal emulators.
PasteKeystroke pasteKeystrokeFor(const std::optional<WindowClass>& window);

// Whether the window is a terminal emulator (one of those with a paste keystroke of their own).
bool isTerminal(const std::optional<WindowClass>& window);

// A terminal takes a line break, pasted or typed, for Enter, which runs what stands before it:
// the text with each run of line breaks (CR, LF) replaced by one space.
QString lineBreaksAsSpaces(const QString& text);

} // namespace parlino
