#pragma once

#include <QString>

#include <optional>

namespace parlino {

// How a transcript is delivered into the focused application. Stored in the settings by its raw
// value ("auto", "cmdV", "typeText"), which keeps the stored form stable.
enum class PasteMode {
    automatic, // raw value "auto": type into remote-desktop viewers, paste everywhere else
    cmdV,      // always press the paste keystroke
    typeText,  // always type the text as key events
};

// The modes in the order a picker offers them.
inline constexpr PasteMode allPasteModes[] = {PasteMode::automatic, PasteMode::cmdV,
                                              PasteMode::typeText};

QString rawValue(PasteMode mode);

// The mode with this raw value; nothing for any other string (matched exactly, case-sensitive).
std::optional<PasteMode> pasteModeFromRawValue(const QString& raw);

} // namespace parlino
