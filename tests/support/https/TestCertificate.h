#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace parlino::testing {

// A self-signed certificate for 127.0.0.1 and localhost, made with openssl when first asked for
// and kept for the rest of the test process. trustInThisProcess() adds it to the default TLS
// configuration, so that clients verify the loopback server as they would a real one.
class TestCertificate {
public:
    static const TestCertificate& shared();

    const QSslCertificate& certificate() const { return m_certificate; }
    const QSslKey& privateKey() const { return m_key; }

    // Adds the certificate to the CA certificates of QSslConfiguration::defaultConfiguration().
    void trustInThisProcess() const;

private:
    TestCertificate();

    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace parlino::testing
