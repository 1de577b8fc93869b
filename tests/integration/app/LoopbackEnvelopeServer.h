#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>

#include <memory>

namespace parlino::testing {

// An HTTP server on 127.0.0.1 that records each request and answers every one with the same
// status. One request per connection. Given a folder, it speaks HTTPS with a certificate that
// openssl makes there when it starts; else plain HTTP.
class LoopbackEnvelopeServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    // `certificateDir` receives the certificate and key; empty for plain HTTP.
    explicit LoopbackEnvelopeServer(const QString& certificateDir = {});

    bool isListening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    // The certificate clients must trust.
    const QSslCertificate& certificate() const { return m_certificate; }

    // The status, extra header lines and body of every answer from now on (200 with "{}" at
    // first).
    void answerWith(int status, QList<QByteArray> headers = {}, QByteArray body = "{}") {
        m_status = status;
        m_headers = std::move(headers);
        m_body = std::move(body);
    }
    const QList<Request>& requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);
    void loadCertificate(QSslServer& server, const QString& certificateDir);

    std::unique_ptr<QTcpServer> m_server;
    QSslCertificate m_certificate;
    int m_status = 200;
    QList<QByteArray> m_headers;
    QByteArray m_body = "{}";
    QList<Request> m_requests;
};

} // namespace parlino::testing
