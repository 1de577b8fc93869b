#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <optional>

namespace parlino::testing {

// A model hub on 127.0.0.1 that speaks just enough HTTP/1.1 for downloads, with the hub's habits:
// GET <repository>/resolve/main/<file> answers 302 with the file's X-Linked-Size and
// X-Linked-Etag (its SHA-256) and points to /cdn/<file>, which serves the bytes and honours
// "Range: bytes=N-". Unknown paths get 404. One response per connection.
class LoopbackHub : public QObject {
    Q_OBJECT
public:
    struct File {
        QByteArray content;
        // What the hub reports; by default the content's true size and SHA-256, or none.
        std::optional<QByteArray> linkedSize;
        std::optional<QByteArray> linkedEtag;
        // The first body sent for this file stops after this many bytes: the connection closes
        // (interrupt) or waits for resume() (pause).
        std::optional<qint64> interruptAfter;
        std::optional<qint64> pauseAfter;
        // The body goes without Content-Length (it ends when the connection closes).
        bool omitLength = false;
    };

    struct Request {
        QByteArray path;
        QByteArray range; // the Range header, empty when absent
    };

    LoopbackHub();

    QUrl baseUrl() const;
    // Serves `file` as <repository>/resolve/main/<name>.
    void addFile(const QString& repository, const QString& name, File file);
    // Sends the rest of a paused body.
    void resume();

    const QList<Request>& requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QByteArray& path, const QByteArray& range);
    static void reply(QTcpSocket* socket, int status, const QByteArray& reason,
                      const QList<QByteArray>& headers, const QByteArray& body = {});

    QTcpServer m_server;
    QMap<QByteArray, File> m_files;              // by name
    QMap<QByteArray, QByteArray> m_resolvePaths; // resolve path -> name
    QList<Request> m_requests;
    QPointer<QTcpSocket> m_paused;
    QByteArray m_pausedRest;
};

} // namespace parlino::testing
