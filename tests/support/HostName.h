#pragma once

#include <QByteArray>
#include <QRegularExpression>

#include <unistd.h>

namespace parlino::testing {

// Whether `text` names this machine: its host name as a word of its own (not inside a longer
// name, where a short host name such as "vm" turns up by chance, for example in a symbol).
inline bool mentionsHostName(const QByteArray& text) {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    const QRegularExpression word(
        QStringLiteral("(^|[^A-Za-z0-9_.-])%1($|[^A-Za-z0-9_-])")
            .arg(QRegularExpression::escape(QString::fromLocal8Bit(name))));
    return word.match(QString::fromUtf8(text)).hasMatch();
}

} // namespace parlino::testing
