#include "control/AutostartEntry.h"

#include "common/ApplicationId.h"
#include "common/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace parlino::autostart {
namespace {

// The value of `key` in the [Desktop Entry] group, or a null string.
QString mainGroupValue(const QString& entry, const QString& key) {
    bool inMainGroup = false;
    for (const QString& rawLine : entry.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

} // namespace

QString path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/parlino.desktop");
}

bool isEnabled() {
    QFile file(path());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QString entry = QString::fromUtf8(file.readAll());
    return mainGroupValue(entry, QStringLiteral("Hidden")) != QLatin1String("true") &&
           mainGroupValue(entry, QStringLiteral("X-GNOME-Autostart-enabled")) !=
               QLatin1String("false");
}

void enable(const QString& executable) {
    const QString file = path();
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Could not create the autostart folder %1").arg(folder));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Could not write %1: %2").arg(file, out.errorString()));
    const QString name = QFileInfo(executable).fileName();
    out.write(
        desktopEntry(programToStart(executable, QStandardPaths::findExecutable(name))).toUtf8());
    if (!out.commit())
        throw Error(QStringLiteral("Could not write %1: %2").arg(file, out.errorString()));
}

void disable() {
    QFile file(path());
    if (!QFileInfo::exists(file.fileName()) && !QFileInfo(file.fileName()).isSymLink())
        return;
    if (!file.remove())
        throw Error(
            QStringLiteral("Could not remove %1: %2").arg(file.fileName(), file.errorString()));
}

QString programToStart(const QString& executable, const QString& foundOnPath) {
    if (foundOnPath.isEmpty())
        return executable;
    // Compared as files, so that a link on the PATH to the program (or the program reached
    // through a linked folder) counts as the program.
    const QString canonical = QFileInfo(executable).canonicalFilePath();
    if (canonical.isEmpty() || canonical != QFileInfo(foundOnPath).canonicalFilePath())
        return executable;
    return QFileInfo(executable).fileName();
}

QString execValue(const QString& program) {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (plainName.match(program).hasMatch())
        return program;
    if (!program.contains(QLatin1Char('%')))
        return quoteExecArgument(program);
    // GLib checks that the program an Exec names exists before it expands the field codes, so a
    // program whose path holds "%%" is never found and the entry is rejected. A shell that is
    // given the path as an argument (where "%%" becomes "%" as usual) starts it instead.
    return QStringLiteral("/bin/sh -c %1 %2")
        .arg(quoteExecArgument(QStringLiteral("exec \"$0\"")), quoteExecArgument(program));
}

QString desktopEntry(const QString& program) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Parlino\n"
                          "Comment=Dictation into any application\n"
                          "Exec=%1\n"
                          "Icon=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue(program), QLatin1String(applicationId));
}

QString quoteExecArgument(const QString& argument) {
    // The quoting rule of the Exec key first ...
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += c;
    }
    quoted += QLatin1Char('"');

    // ... then the escapes of a string value, which readers undo before they unquote.
    QString value;
    value.reserve(quoted.size() + 8);
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            value += QLatin1String("\\\\");
            break;
        case '\n':
            value += QLatin1String("\\n");
            break;
        case '\t':
            value += QLatin1String("\\t");
            break;
        case '\r':
            value += QLatin1String("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

} // namespace parlino::autostart
