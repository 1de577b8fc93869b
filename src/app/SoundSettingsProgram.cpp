/*
 * Finds a program that shows the sound settings by walking a fixed candidate list on PATH, and
 * starts it. findSoundSettingsCommand is the single look-up. isAvailable and open each repeat it,
 * so each answer follows PATH at the moment of the call, and the two can disagree if PATH changes
 * between them.
 */
#include "app/SoundSettingsProgram.h"

#include "common/Logging.h"

#include <QProcess>
#include <QStandardPaths>

#include <array>

namespace parlino {
namespace {

struct Candidate {
    const char* program;
    const char* argument; // nullptr: none
};

// KDE's audio module has kept this name across Plasma 5 and 6.
constexpr const char* kKdeAudioModule = "kcm_pulseaudio";

// Order is priority: the first installed entry wins. With both pavucontrol and
// gnome-control-center present, the command is pavucontrol with no arguments.
constexpr std::array<Candidate, 5> kCandidates{{
    {"pavucontrol", nullptr},
    {"gnome-control-center", "sound"},
    {"kcmshell6", kKdeAudioModule},
    {"kcmshell5", kKdeAudioModule},
    {"systemsettings", kKdeAudioModule},
}};

} // namespace

std::optional<SoundSettingsCommand> findSoundSettingsCommand() {
    for (const Candidate& candidate : kCandidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (path.isEmpty())
            continue;
        SoundSettingsCommand command{path, {}};
        if (candidate.argument)
            command.arguments.append(QString::fromLatin1(candidate.argument));
        return command;
    }
    return std::nullopt;
}

bool SoundSettingsProgram::isAvailable() const {
    return findSoundSettingsCommand().has_value();
}

bool SoundSettingsProgram::open() {
    const auto command = findSoundSettingsCommand();
    if (!command) {
        qCWarning(lcApp, "No sound settings program is installed");
        return false;
    }
    // A detached start with an argument list: the process outlives Parlino, and no shell parses
    // the path or the arguments.
    if (!QProcess::startDetached(command->program, command->arguments)) {
        qCWarning(lcApp, "Could not start the sound settings: %s", qPrintable(command->program));
        return false;
    }
    qCInfo(lcApp, "Opened the sound settings: %s", qPrintable(command->program));
    return true;
}

} // namespace parlino
