#pragma once

#include <QString>

namespace parlino {

// A text a server sent, made fit to log and show: control characters (C0, DEL, C1 and the
// Unicode format controls such as bidirectional overrides) removed, then cut to at most
// `maxCharacters` characters without splitting a surrogate pair.
QString sanitizeServerText(const QString& text, qsizetype maxCharacters = 300);

} // namespace parlino
