#pragma once

#include "https/TestCertificate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslServer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>

class QSslSocket;

namespace parlino::testing {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    HttpHeaders headers; // in the order they arrived, names as sent
    QByteArray body;

    // The first header of that name (compared without regard to case); empty when absent.
    QByteArray header(const QByteArray& name) const;
    // The header names in the order they arrived.
    QList<QByteArray> headerNames() const;
};

struct HttpResponse {
    int status = 200;
    QByteArray reason = "OK";
    HttpHeaders headers;
    QByteArray body;
    // Never answer: the connection stays open and silent.
    bool hold = false;
    // Wait this long before answering.
    std::chrono::milliseconds delay{0};
    // Announce this Content-Length instead of the body's size.
    std::optional<qint64> declaredLength;
    // Send no Content-Length and end the body by closing the connection.
    bool closeDelimited = false;
    // Send the body one byte at a time, this long apart (0: all at once).
    std::chrono::milliseconds dripInterval{0};
    // Add "Server-Timing: total;dur=<ms>", the time from the request's last byte to the answer.
    bool reportServerTime = false;
};

// An HTTPS/1.1 server on 127.0.0.1 with the shared test certificate, which it trusts in this
// process. Connections are kept alive between requests. Requests are recorded; answers come from
// the queue filled with enqueue(), else from the handler, else 404. Main thread.
class LoopbackHttpsServer : public QObject {
    Q_OBJECT
public:
    LoopbackHttpsServer();

    QUrl baseUrl() const; // https://127.0.0.1:<port>

    void enqueue(HttpResponse response) { m_queue.push_back(std::move(response)); }
    void setHandler(std::function<HttpResponse(const HttpRequest&)> handler) {
        m_handler = std::move(handler);
    }

    const QList<HttpRequest>& requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

private:
    void serve(QSslSocket* socket);
    void dispatch(QSslSocket* socket, HttpRequest request);
    void answer(QSslSocket* socket, const HttpResponse& response, QElapsedTimer received);
    // Writes the first byte of `rest` now and the next one `interval` later, until none is left.
    void drip(QSslSocket* socket, QByteArray rest, std::chrono::milliseconds interval,
              bool closeWhenDone);

    QSslServer m_server;
    std::deque<HttpResponse> m_queue;
    std::function<HttpResponse(const HttpRequest&)> m_handler;
    QList<HttpRequest> m_requests;
    int m_connections = 0;
};

} // namespace parlino::testing
