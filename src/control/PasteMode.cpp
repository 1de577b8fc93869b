/*
 * Converts a paste mode to the string stored in the settings and back. The reverse lookup tries
 * each mode of allPasteModes through rawValue, so one switch defines both directions.
 */
#include "control/PasteMode.h"

namespace parlino {

QString rawValue(PasteMode mode) {
    switch (mode) {
    case PasteMode::automatic:
        return QStringLiteral("auto");
    case PasteMode::cmdV:
        return QStringLiteral("cmdV");
    case PasteMode::typeText:
        return QStringLiteral("typeText");
    }
    return {};
}

std::optional<PasteMode> pasteModeFromRawValue(const QString& raw) {
    for (const PasteMode mode : allPasteModes) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

} // namespace parlino
