#include "app/DesktopMotion.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <cmath>

namespace parlino {
namespace {

// A kdeglobals file holds a few KiB.
constexpr qint64 maxKdeGlobalsBytes = 1 << 20;

// `text` without its trailing "[$...]" flags ("[$i]" immutable, "[$e]" expanded, ...).
QByteArrayView withoutFlags(QByteArrayView text) {
    while (text.endsWith(']')) {
        const qsizetype open = text.lastIndexOf(QByteArrayView("[$"));
        if (open < 0 || text.indexOf(']', open) != text.size() - 1)
            break;
        text = text.first(open).trimmed();
    }
    return text;
}

} // namespace

bool reducesMotion(const DesktopAnimationSettings& settings) {
    if (settings.gtkEnableAnimations == 0)
        return true;
    return settings.kdeAnimationDurationFactor == 0.0;
}

std::optional<double> kdeAnimationDurationFactor(QByteArrayView kdeglobals) {
    bool inKdeGroup = false;
    std::optional<QByteArray> last;
    for (const QByteArray& rawLine :
         QByteArray::fromRawData(kdeglobals.data(), kdeglobals.size()).split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // "[KDE]", "[KDE][$i]"; "[KDE][Sub]" is a group inside it. A line of flags alone
            // ("[$i]" at the top of a file) starts no group.
            const QByteArrayView group = withoutFlags(line);
            if (!group.isEmpty())
                inKdeGroup = group == QByteArrayView("[KDE]");
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inKdeGroup || equals < 0)
            continue;
        if (withoutFlags(QByteArrayView(line).first(equals).trimmed()) ==
            QByteArrayView("AnimationDurationFactor"))
            last = line.mid(equals + 1).trimmed();
    }
    if (!last)
        return std::nullopt;
    bool isNumber = false;
    const double factor = last->toDouble(&isNumber);
    return isNumber ? std::optional<double>(factor) : std::nullopt;
}

QString userKdeGlobalsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kdeglobals");
}

std::optional<double> readKdeAnimationDurationFactor(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read one byte past the bound: a file that grew since its size was asked is caught too.
    const QByteArray text = file.read(maxKdeGlobalsBytes + 1);
    if (text.size() > maxKdeGlobalsBytes)
        return std::nullopt;
    return kdeAnimationDurationFactor(text);
}

} // namespace parlino
