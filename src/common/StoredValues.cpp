/*
 * Each reader fetches the raw QVariant for a key and switches on its type id. It accepts only the
 * forms it lists and otherwise returns the caller's fallback, nothing or an empty value. readBool
 * relies on readInteger for non-string types, so a stored number 0 or 1 counts as a Bool. None of
 * them writes to the store, and only readBool logs.
 */
#include "common/StoredValues.h"

#include "common/Logging.h"

#include <limits>

namespace parlino::storedvalue {
namespace {

bool isString(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

} // namespace

bool isPresent(const QSettings& store, const QString& key) {
    return store.value(key).isValid();
}

bool readBool(const QSettings& store, const QString& key, bool fallback) {
    const QVariant value = store.value(key);
    // An absent key returns the fallback without a log line; only a present but unusable value is
    // logged.
    if (!value.isValid())
        return fallback;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // A string is judged as text; any other type goes through readInteger, so an Int 1 reads as
    // true while a Double or a 2 falls to the warning.
    if (isString(value)) {
        const QString text = value.toString().trimmed();
        // Trimmed and compared case-insensitively, so " TRUE " reads as true; "yes" or "2" matches
        // neither branch and falls through to the warning.
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
            text == QLatin1String("1"))
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
            text == QLatin1String("0"))
            return false;
    } else if (const std::optional<qint64> number = readInteger(store, key);
               number && (*number == 0 || *number == 1)) {
        return *number == 1;
    }
    qCWarning(lcSettings).nospace() << "Stored " << key << " is not a Bool; using the default "
                                    << (fallback ? "true" : "false");
    return fallback;
}

std::optional<qint64> readInteger(const QSettings& store, const QString& key) {
    const QVariant value = store.value(key);
    bool ok = false;
    qint64 number = 0;
    switch (value.typeId()) {
    case QMetaType::QString:
        // Base 10 only, so "0x10" or "1.5" fails and gives nothing; only surrounding spaces are
        // tolerated.
        number = value.toString().trimmed().toLongLong(&ok, 10);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        number = value.toLongLong(&ok);
        break;
    case QMetaType::ULongLong:
        // A value above the qint64 maximum, such as 2^63, is refused rather than wrapped to a
        // negative number.
        ok = value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
        number = qint64(value.toULongLong());
        break;
    default:
        break;
    }
    if (!ok)
        return std::nullopt;
    return number;
}

QString readString(const QSettings& store, const QString& key) {
    const QVariant value = store.value(key);
    return isString(value) ? value.toString() : QString();
}

QStringList readStringList(const QSettings& store, const QString& key) {
    const QVariant value = store.value(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return {value.toString()};
    case QMetaType::QStringList:
        return value.toStringList();
    // One non-string element empties the whole result rather than dropping just that element.
    case QMetaType::QVariantList: {
        QStringList strings;
        for (const QVariant& element : value.toList()) {
            if (!isString(element))
                return {};
            strings.append(element.toString());
        }
        return strings;
    }
    default:
        return {};
    }
}

QVariantMap readStringDictionary(const QSettings& store, const QString& key) {
    const QVariant value = store.value(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap dictionary = value.toMap();
    // As with lists, a single non-string value discards the whole dictionary.
    for (const QVariant& element : dictionary) {
        if (!isString(element))
            return {};
    }
    return dictionary;
}

} // namespace parlino::storedvalue
