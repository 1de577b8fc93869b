#pragma once

#include <QString>

#include <optional>

namespace parlino {

// A text a server sent, made fit to log and show: control characters (C0, DEL, C1 and the
// Unicode format controls such as bidirectional overrides) removed, then cut to at most
// `maxCharacters` characters without splitting a surrogate pair.
QString sanitizeServerText(const QString& text, qsizetype maxCharacters = 300);

// A text a server sent for the user's document, made fit to deliver as text: CR LF and CR become
// LF; the other control characters (C0 but LF and tab, DEL, C1) and the bidirectional embedding,
// override and isolate controls (U+202A-U+202E, U+2066-U+2069) are removed; white space and line
// breaks are trimmed from both ends. Nothing when no visible character is left: the text is empty
// or holds only white space and invisible characters (format characters such as zero-width
// spaces, joiners and the byte-order mark, and the other default-ignorable code points such as
// variation selectors and Hangul fillers). Other format characters inside a visible text stay:
// joiners shape emoji and scripts.
std::optional<QString> deliverableServerText(const QString& text);

} // namespace parlino
