#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace parlino::settingsfile {

// The settings file: $XDG_CONFIG_HOME/Parlino/Parlino.conf (default
// ~/.config/Parlino/Parlino.conf). It holds the preferences and the transcript history, so it is
// private to the user.
QString path();

// Opens the settings file as INI. Before QSettings touches it, the folder is made 0700 and the
// file is created 0600 (or narrowed to 0600 when it already existed), so no other user can read
// it even for a moment.
std::unique_ptr<QSettings> open();

} // namespace parlino::settingsfile
