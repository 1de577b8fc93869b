#pragma once

// Readers for values of the INI settings file. QSettings hands back what it parsed: numbers and
// Bools as strings, a one-element list as a plain string, an empty list as an invalid value. These
// readers accept each stored form and say when a value is unusable.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace parlino::storedvalue {

// The defaults database "holds an object" under `key`.
bool isPresent(const QSettings& store, const QString& key);

// The stored Bool: "true" or "false" (any case) or the numbers 1 and 0, as the INI file or this
// process wrote it. `fallback`, the key's default, when absent or when the value is none of these
// (logged): a damaged or hand-edited value never switches a feature on.
bool readBool(const QSettings& store, const QString& key, bool fallback);

// A whole decimal number, also when it was read back as a string; nothing when absent or not a
// number that fits in 64 bits.
std::optional<qint64> readInteger(const QSettings& store, const QString& key);

// The value when it is a string, else "" (absent, a list, some other type).
QString readString(const QSettings& store, const QString& key);

// A list of strings: a stored list, or a single string (the form a one-element list reads back
// as); empty when absent or when any element is not a string.
QStringList readStringList(const QSettings& store, const QString& key);

// A dictionary whose values are all strings; empty when absent, not a dictionary, or when any
// value is not a string.
QVariantMap readStringDictionary(const QSettings& store, const QString& key);

} // namespace parlino::storedvalue
