/*
 * Runs a local HTTP server for the tests. Each accepted connection collects bytes until the header
 * block ends, then records the request's path and Range header. respond() then answers with one
 * of: a 302 to /cdn/<name>, a whole or ranged file body, a body cut short or held back, a 404, or
 * a 416. The shared maps come from addFile(), which must run before the matching request arrives.
 * resume() releases a body that pauseAfter is holding.
 */
#include "LoopbackHub.h"

#include <QCryptographicHash>

namespace parlino::testing {

LoopbackHub::LoopbackHub() {
    // With no port given, listen() picks any free loopback port; the test stops at once if none is
    // available.
    if (!m_server.listen(QHostAddress::LocalHost))
        qFatal("loopback hub: cannot listen");
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting sockets, so the loop drains all
        // of them.
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

QUrl LoopbackHub::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void LoopbackHub::addFile(const QString& repository, const QString& name, File file) {
    // Only an unset size or ETag gets the real value. An explicit empty string is kept, and
    // respond() then leaves out that header.
    if (!file.linkedSize)
        file.linkedSize = QByteArray::number(file.content.size());
    if (!file.linkedEtag)
        file.linkedEtag =
            '"' + QCryptographicHash::hash(file.content, QCryptographicHash::Sha256).toHex() + '"';
    const QByteArray key = name.toUtf8();
    m_files.insert(key, std::move(file));
    // For example, repository "a/b" and name "f.bin" map "/a/b/resolve/main/f.bin" to "f.bin".
    // Adding the same name again replaces the earlier file.
    m_resolvePaths.insert('/' + repository.toUtf8() + "/resolve/main/" + key, key);
}

void LoopbackHub::resume() {
    // m_paused is a QPointer, so a socket deleted after it disconnected reads as null and nothing
    // is written to it. Clearing afterwards makes a second resume() do nothing.
    if (m_paused) {
        m_paused->write(m_pausedRest);
        m_paused->disconnectFromHost();
    }
    m_paused.clear();
}

void LoopbackHub::serve(QTcpSocket* socket) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The buffer is shared, so every readyRead call adds to the same bytes until the blank line
    // arrives.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // The lines keep their trailing '\r', which trimmed() removes.
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        buffer->clear();
        // A request line such as "GET /cdn/f HTTP/1.1" gives the path as element 1.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        QByteArray range;
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "range")
                range = line.mid(colon + 1).trimmed();
        }
        const QByteArray path = requestLine.value(1);
        // Every request is recorded, including the 302 lookups, so tests can check the full
        // sequence.
        m_requests.append({path, range});
        respond(socket, path, range);
    });
}

void LoopbackHub::respond(QTcpSocket* socket, const QByteArray& path, const QByteArray& range) {
    if (const auto name = m_resolvePaths.constFind(path); name != m_resolvePaths.constEnd()) {
        const File& file = m_files[*name];
        QList<QByteArray> headers{"Location: /cdn/" + *name};
        if (!file.linkedSize->isEmpty())
            headers.append("X-Linked-Size: " + *file.linkedSize);
        if (!file.linkedEtag->isEmpty())
            headers.append("X-Linked-Etag: " + *file.linkedEtag);
        return reply(socket, 302, "Found", headers);
    }
    if (!path.startsWith("/cdn/") || !m_files.contains(path.mid(5)))
        return reply(socket, 404, "Not Found", {}, "Entry not found");

    File& file = m_files[path.mid(5)];
    const qint64 total = file.content.size();
    qint64 first = 0;
    if (range.startsWith("bytes=") && range.endsWith('-'))
        first = range.mid(6, range.size() - 7).toLongLong();
    // An offset at or past the end is refused. Offset 0 on an empty file still gets a 200.
    if (first >= total && first > 0)
        return reply(socket, 416, "Range Not Satisfiable",
                     {"Content-Range: bytes */" + QByteArray::number(total)});
    QByteArray body = file.content.mid(first);
    QList<QByteArray> headers;
    if (first > 0)
        headers.append("Content-Range: bytes " + QByteArray::number(first) + '-' +
                       QByteArray::number(total - 1) + '/' + QByteArray::number(total));
    if (!file.omitLength)
        headers.append("Content-Length: " + QByteArray::number(body.size()));
    const int status = first > 0 ? 206 : 200;
    const QByteArray reason = first > 0 ? "Partial Content" : "OK";

    // If both cuts are set, interruptAfter wins. A cut that this body does not reach is returned
    // before the resets, so it stays set for a later response.
    const auto cut = file.interruptAfter ? file.interruptAfter : file.pauseAfter;
    if (!cut || *cut >= body.size())
        return reply(socket, status, reason, headers, body);
    const bool pause = file.pauseAfter.has_value();
    file.interruptAfter.reset();
    file.pauseAfter.reset();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const QByteArray& header : headers)
        head += header + "\r\n";
    // This writes the response here rather than through reply(), which would close the socket.
    // Content-Length still gives the full body size, so the client sees a short body.
    socket->write(head + "Connection: close\r\n\r\n" + body.left(*cut));
    if (pause) {
        // Only one socket is held at a time; a second pause replaces the first.
        m_paused = socket;
        m_pausedRest = body.mid(*cut);
    } else {
        socket->disconnectFromHost();
    }
}

void LoopbackHub::reply(QTcpSocket* socket, int status, const QByteArray& reason,
                        const QList<QByteArray>& headers, const QByteArray& body) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const QByteArray& header : headers)
        response += header + "\r\n";
    // The file responses carry their own length.
    if (status != 200 && status != 206)
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n" + body;
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace parlino::testing
