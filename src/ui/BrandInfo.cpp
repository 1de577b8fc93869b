#include "ui/BrandInfo.h"

#include <QCoreApplication>

namespace parlino::BrandInfo {

QString projectVersion() {
    return QStringLiteral(PARLINO_PROJECT_VERSION);
}

QString versionLabel(const std::optional<QString>& shortVersion) {
    return QLatin1Char('v') + shortVersion.value_or(QStringLiteral("1.0.0"));
}

QString versionLabel() {
    const QString reported = QCoreApplication::applicationVersion();
    // Qt cannot tell an unset version from an empty one: both read back empty.
    return versionLabel(reported.isEmpty() ? std::nullopt : std::optional<QString>(reported));
}

QUrl supportURL() {
    static const QUrl url(QStringLiteral("https://parlino.app/feedback"));
    return url;
}

} // namespace parlino::BrandInfo
