/*
 * Serves HTTPS on loopback: each accepted connection gets a parser that buffers its bytes and cuts
 * out complete requests by the blank line and Content-Length. dispatch() records each request and
 * picks its response, from the queue, else the handler, else 404, and answer() writes it at once,
 * after a delay, or byte by byte through drip(). One parse handles every complete request in the
 * buffer in order, so pipelined requests are each answered. Sockets delete themselves on
 * disconnect; delayed and dripped writes use the socket as timer context, so they are dropped once
 * it is gone.
 */
#include "https/LoopbackHttpsServer.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <memory>

namespace parlino::testing {

// A linear scan in arrival order; a header sent with an empty value looks the same as a missing
// one.
QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QList<QByteArray> HttpRequest::headerNames() const {
    QList<QByteArray> names;
    for (const auto& header : headers)
        names.append(header.first);
    return names;
}

// Listening on LocalHost with no port picks a free one, which baseUrl reports; a failure to listen
// aborts the test process.
LoopbackHttpsServer::LoopbackHttpsServer() {
    const TestCertificate& certificate = TestCertificate::shared();
    certificate.trustInThisProcess();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate.certificate());
    configuration.setPrivateKey(certificate.privateKey());
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // QSslServer hands out QSslSocket objects, so the cast holds; the loop takes every
        // connection pending at that moment.
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(static_cast<QSslSocket*>(socket));
    });
    if (!m_server.listen(QHostAddress::LocalHost))
        qFatal("loopback https server: cannot listen");
}

QUrl LoopbackHttpsServer::baseUrl() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()));
}

void LoopbackHttpsServer::serve(QSslSocket* socket) {
    ++m_connections;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The buffer is shared with the lambda copies held by the readyRead connection, so it lives as
    // long as the connection does.
    auto buffer = std::make_shared<QByteArray>();
    auto parse = [this, socket, buffer] {
        buffer->append(socket->readAll());
        for (;;) {
            // Example: "GET /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi" gives end 35, the body
            // starts at 39 and the request is complete once 41 bytes are buffered. Lines split on
            // '\n' keep their '\r', which trimmed() removes.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            HttpRequest request;
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.path = requestLine.value(1);
            qint64 length = 0;
            for (const QByteArray& line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            // Nothing is removed yet, so the next readyRead parses the same head again with more
            // body behind it.
            if (buffer->size() < end + 4 + length)
                return; // the body is still coming
            request.body = buffer->mid(end + 4, length);
            buffer->remove(0, end + 4 + length);
            dispatch(socket, std::move(request));
        }
    };
    connect(socket, &QTcpSocket::readyRead, this, parse);
    // Handles bytes that arrived before the connection to readyRead existed.
    parse();
}

void LoopbackHttpsServer::dispatch(QSslSocket* socket, HttpRequest request) {
    QElapsedTimer received;
    received.start();
    HttpResponse response;
    // A queued response wins even when a handler is set, one per request in arrival order. The
    // request is recorded before a hold or delay, so requests() already shows held ones.
    if (!m_queue.empty()) {
        response = std::move(m_queue.front());
        m_queue.pop_front();
    } else if (m_handler) {
        response = m_handler(request);
    } else {
        response = HttpResponse{404, "Not Found", {}, "{\"detail\":\"Not Found\"}"};
    }
    m_requests.append(std::move(request));
    if (response.hold)
        return;
    if (response.delay.count() > 0) {
        QTimer::singleShot(response.delay, socket, [this, socket, response, received] {
            answer(socket, response, received);
        });
        return;
    }
    answer(socket, response, received);
}

void LoopbackHttpsServer::answer(QSslSocket* socket, const HttpResponse& response,
                                 QElapsedTimer received) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.reportServerTime)
        head += "Server-Timing: total;dur=" +
                QByteArray::number(double(received.nsecsElapsed()) / 1e6, 'f', 3) + "\r\n";
    if (response.closeDelimited)
        head += "Connection: close\r\n";
    else
        head += "Content-Length: " +
                QByteArray::number(response.declaredLength.value_or(response.body.size())) + "\r\n";
    // The head goes out whole; only the body is dripped.
    if (response.dripInterval.count() > 0) {
        socket->write(head + "\r\n");
        drip(socket, response.body, response.dripInterval, response.closeDelimited);
        return;
    }
    socket->write(head + "\r\n" + response.body);
    if (response.closeDelimited)
        socket->disconnectFromHost();
}

// Each step passes a copy without the first byte, so a body of n bytes takes n timer steps plus a
// last one that may close.
void LoopbackHttpsServer::drip(QSslSocket* socket, QByteArray rest,
                               std::chrono::milliseconds interval, bool closeWhenDone) {
    if (rest.isEmpty()) {
        if (closeWhenDone)
            socket->disconnectFromHost();
        return;
    }
    socket->write(rest.left(1));
    QTimer::singleShot(interval, socket, [this, socket, rest, interval, closeWhenDone] {
        drip(socket, rest.mid(1), interval, closeWhenDone);
    });
}

} // namespace parlino::testing
