#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace parlino::settingsfile {

// The settings file: $XDG_CONFIG_HOME/Parlino/Parlino.conf (default
// ~/.config/Parlino/Parlino.conf). It holds the preferences and the transcript history, so it is
// private to the user.
QString path();

// Above this size a file is not settings: five transcripts of 20-minute dictations with every
// setting take 140 KB in English and 420 KB in Chinese characters (three bytes each in UTF-8), so
// 4 MiB leaves ten times the largest real file. QSettings parses a file whole, at about twice its
// size in memory (a 512 MB file took 23 s and 1 GB), so a larger one is moved aside unread.
inline constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

// Opens the settings file as INI. Before QSettings touches it, the folder is made 0700 and the
// file is created 0600 (or narrowed to 0600 when it already existed), so no other user can read
// it even for a moment. Whatever cannot be the settings (a link, a FIFO, a folder, a file larger
// than maxFileBytes, a file that does not parse) is renamed "Parlino.conf.damaged-<UTC time>"
// and a new empty file takes its place, so saves work for the rest of the session.
std::unique_ptr<QSettings> open();

} // namespace parlino::settingsfile
