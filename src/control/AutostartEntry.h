#pragma once

#include <QString>

// Launch at login through the XDG autostart folder: Parlino starts with the desktop session while
// $XDG_CONFIG_HOME/autostart/parlino.desktop exists and is not hidden. Every function touches only
// that one file; all block briefly on local file I/O.
namespace parlino::autostart {

// $XDG_CONFIG_HOME/autostart/parlino.desktop (default ~/.config/autostart/parlino.desktop).
QString path();

// The real state, read back from disk: the entry exists and does not hide itself ("Hidden=true"
// or "X-GNOME-Autostart-enabled=false" in its main group).
bool isEnabled();

// Writes the entry that starts `executable` (the running program's absolute path) with no
// arguments, replacing the file atomically: by its name when it is the program the PATH finds
// under that name (an installed Parlino, see programToStart), else by its path. Throws
// parlino::Error with a user-readable description when it cannot be written.
void enable(const QString& executable);

// The program an entry names for `executable`: its file name when `foundOnPath` (what the PATH
// finds under that file name, empty when nothing) is the same file, so the entry keeps working
// when an installation moves or is replaced (a package after a local install); otherwise the path
// itself, as for a program run from a build folder.
QString programToStart(const QString& executable, const QString& foundOnPath);

// Removes the entry; succeeds when there is none. Throws parlino::Error when it stays on disk.
void disable();

// The whole desktop entry for `program` (a path or a bare program name), with the application's
// icon.
QString desktopEntry(const QString& program);

// The Exec value that starts `program` with no arguments: a bare program name of letters,
// digits, ".", "-" and "_" as it stands (the launcher looks it up on the PATH); a path quoted, or,
// for a path with "%" (which desktop launchers refuse as the program), the path as the argument of
// "/bin/sh -c 'exec "$0"'".
QString execValue(const QString& program);

// `argument` as one quoted argument of an Exec key: in double quotes, with a backslash before each
// of " ` $ \ and "%" doubled (it would start a field code); then the escapes of a string value
// (\\, \n, \t, \r) over the whole, which readers undo first. Any path reaches the program
// unchanged.
QString quoteExecArgument(const QString& argument);

} // namespace parlino::autostart
