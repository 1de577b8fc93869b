/*
 * Makes a self-signed EC certificate and key for loopback tests by running openssl in a temporary
 * folder and reading its two PEM files back. Any failure stops the process with qFatal. shared()
 * builds one instance on first use, and trustInThisProcess() adds its certificate to Qt's default
 * TLS configuration.
 */
#include "https/TestCertificate.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

namespace parlino::testing {
namespace {

// An unreadable file ends the process; an empty one returns an empty array, which the
// constructor's null checks catch.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("test certificate: cannot read %s", qPrintable(path));
    return file.readAll();
}

} // namespace

TestCertificate::TestCertificate() {
    // The folder and both PEM files are deleted when the constructor returns, so both are read
    // before then.
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("test certificate: no temporary folder");
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    // A 30-second timeout, a crash or a nonzero exit code each count as failure.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        qFatal("test certificate: openssl failed: %s", openssl.readAllStandardError().constData());
    m_certificate = QSslCertificate(readAll(certificate), QSsl::Pem);
    m_key = QSslKey(readAll(key), QSsl::Ec, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull())
        qFatal("test certificate: openssl wrote something Qt cannot read");
}

const TestCertificate& TestCertificate::shared() {
    // A function-local static is built once, on the first call, even from several threads.
    static const TestCertificate instance;
    return instance;
}

void TestCertificate::trustInThisProcess() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Returning early keeps repeated calls from adding the certificate twice.
    if (configuration.caCertificates().contains(m_certificate))
        return;
    configuration.addCaCertificate(m_certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace parlino::testing
