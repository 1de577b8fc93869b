#include "LoopbackEnvelopeServer.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

#include <memory>

namespace parlino::testing {

LoopbackEnvelopeServer::LoopbackEnvelopeServer(const QString& certificateDir) {
    if (certificateDir.isEmpty()) {
        m_server = std::make_unique<QTcpServer>();
    } else {
        auto server = std::make_unique<QSslServer>();
        loadCertificate(*server, certificateDir);
        m_server = std::move(server);
    }
    // Takes every connection that is waiting, not just one per signal.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
    // No port is given, so any free one is used. A failure shows only through isListening().
    m_server->listen(QHostAddress::LocalHost);
}

void LoopbackEnvelopeServer::loadCertificate(QSslServer& server, const QString& certificateDir) {
    const QString certPath = certificateDir + QStringLiteral("/cert.pem");
    const QString keyPath = certificateDir + QStringLiteral("/key.pem");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -nodes leaves the key unencrypted, so QSslKey reads it without a passphrase. The IP
    // subjectAltName lets clients that check the host accept the certificate for 127.0.0.1.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    // Allows openssl up to a minute. A timeout or a nonzero exit ends the whole process through
    // qFatal.
    if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0)
        qFatal("loopback envelope server: openssl could not make a certificate");
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        qFatal("loopback envelope server: the certificate cannot be read");
    m_certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate);
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
    // The server asks clients for no certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(configuration);
}

void LoopbackEnvelopeServer::serve(QTcpSocket* socket) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Shared by the lambda, so the buffer lives as long as that connection's readyRead handler.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // Waits for more data until the blank line that ends the headers has arrived.
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        // Lines are split on '\n' only, so trimming removes the '\r'. For example, "POST
        // /api/42/envelope/ HTTP/1.1" gives the method and the path.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            // Lines with no colon, or with nothing before it, are skipped.
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(),
                                       line.mid(colon + 1).trimmed());
        }
        // A missing or unreadable Content-Length counts as 0. Example: headers ending at offset
        // 100 with length 50 need at least 154 bytes in the buffer, counting the 4 separator
        // bytes.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer->size() - headerEnd - 4 < length)
            return;
        request.body = buffer->mid(headerEnd + 4, length);
        buffer->clear();
        m_requests.append(request);
        // Every status gets the same reason phrase, "Answer".
        QByteArray response = "HTTP/1.1 " + QByteArray::number(m_status) + " Answer\r\n";
        for (const QByteArray& header : m_headers)
            response += header + "\r\n";
        response += "Content-Length: " + QByteArray::number(m_body.size()) +
                    "\r\nConnection: close\r\n\r\n" + m_body;
        socket->write(response);
        // The reply is written first, then the connection is closed; the disconnected signal
        // connected above then deletes the socket.
        socket->disconnectFromHost();
    });
}

} // namespace parlino::testing
