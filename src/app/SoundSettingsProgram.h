#pragma once

#include "control/SystemServices.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace parlino {

// A program that shows the desktop's sound settings, with the arguments that open its sound page.
struct SoundSettingsCommand {
    QString program; // absolute path of the executable
    QStringList arguments;
};

// The first installed sound-settings program on PATH, in this order: pavucontrol;
// gnome-control-center sound; kcmshell6, kcmshell5 or systemsettings with KDE's audio module.
// None when none is installed. Reads PATH at each call. Any thread.
std::optional<SoundSettingsCommand> findSoundSettingsCommand();

// Starts the found program detached (it keeps running after Parlino quits), with its argument
// list, never through a shell. Any thread; neither call blocks beyond a look-up on PATH and a
// process start.
class SoundSettingsProgram final : public SoundSettingsLauncher {
public:
    bool isAvailable() const override;
    bool open() override;
};

} // namespace parlino
