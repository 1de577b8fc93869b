#pragma once

#include <QIcon>

namespace parlino {

// The tray icon: a microphone drawn at the common tray sizes.
QIcon trayIconImage();

} // namespace parlino
