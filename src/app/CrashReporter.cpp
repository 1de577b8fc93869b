/*
 * Decides whether crash reporting is on and wires it up. dsn() prefers the environment value to
 * the build value and filters both through usableDsn(). start() prepares the private reports
 * folder and installs the handler. sendPendingReports() parses the address and hands the folder to
 * a CrashReportUpload that deletes itself when it finishes.
 */
#include "app/CrashReporter.h"

#include "app/BuildValues.h"
#include "app/CrashHandler.h"
#include "app/CrashReportFolder.h"
#include "app/CrashReportUpload.h"
#include "common/Logging.h"
#include "common/Paths.h"

#include <QCoreApplication>
#include <QUuid>

namespace parlino {

namespace {
constexpr char kDsnVariable[] = "PARLINO_CRASH_REPORT_DSN";
} // namespace

std::optional<QString> CrashReporter::usableDsn(const std::optional<QString>& value) {
    // A value still holding a "$(" or "${" reference is treated as no address, so it never reaches
    // parseSentryDsn().
    if (!value || value->isEmpty() || value->contains(QLatin1String("$(")) ||
        value->contains(QLatin1String("${")))
        return std::nullopt;
    return value;
}

std::optional<QString> CrashReporter::dsn() {
    // A set but empty variable still wins: usableDsn() turns it into nullopt, so it switches
    // reporting off even when the build carries an address.
    if (qEnvironmentVariableIsSet(kDsnVariable))
        return usableDsn(qEnvironmentVariable(kDsnVariable));
    return usableDsn(QString::fromUtf8(buildvalues::kCrashReportDsn));
}

bool CrashReporter::start() {
    if (!dsn())
        return false;
    const QString folder = paths::crashReportsDir();
    // The handler writes into the folder itself, never through a link that stands in its place.
    if (!paths::ensurePrivateDir(paths::appStateDir()) ||
        !crash::CrashReportFolder::openPrivate(folder)) {
        qCWarning(lcApp) << "Crash reports are off: cannot use" << folder;
        return false;
    }
    // A new random 128-bit id is made at each start(), written as hex without braces or dashes
    // (QUuid::Id128), and handed to the handler with the build's version.
    const crash::ReportIdentity identity{.eventId =
                                             QUuid::createUuid().toString(QUuid::Id128).toLatin1(),
                                         .release = QByteArray(buildvalues::kVersion)};
    if (!crash::installCrashHandler(folder, identity)) {
        qCWarning(lcApp) << "Crash reports are off: the crash handler could not be installed";
        return false;
    }
    return true;
}

void CrashReporter::sendPendingReports() {
    const auto address = dsn();
    if (!address)
        return;
    const auto parsed = crash::parseSentryDsn(*address);
    if (!parsed) {
        qCWarning(lcApp) << "Crash reports are not sent: the crash-report address is not a usable "
                            "HTTPS address";
        return;
    }
    auto* upload = new crash::CrashReportUpload(paths::crashReportsDir(), *parsed,
                                                QString::fromLatin1(buildvalues::kVersion), {},
                                                QCoreApplication::instance());
    // The upload is parented to the application object and removes itself once it emits
    // finished().
    QObject::connect(upload, &crash::CrashReportUpload::finished, upload, &QObject::deleteLater);
    upload->start();
}

} // namespace parlino
