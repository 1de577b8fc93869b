#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace parlino::BrandInfo {

// The version the build was configured with (CMake's project version), e.g. "0.1.0". The
// application reports it through QCoreApplication::applicationVersion.
QString projectVersion();

// "v" followed by `shortVersion` as it stands (no trimming: an empty one gives "v"); without one,
// "v1.0.0".
QString versionLabel(const std::optional<QString>& shortVersion);
// The label of the running application, computed on each call from
// QCoreApplication::applicationVersion; an application that reports no version counts as having
// none.
QString versionLabel();

// Where users leave feedback. A constant of the program.
QUrl supportURL();

} // namespace parlino::BrandInfo
