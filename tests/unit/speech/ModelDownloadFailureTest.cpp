// What a failed model download tells the user: a server that never answered is unreachable, with
// where the file can be placed by hand; an answer or a broken transfer keeps its own words.
#include "speech/models/ModelDownloadFailure.h"

#include <QDir>

#include <gmock/gmock.h>

namespace {

using parlino::describeFailedTransfer;
using parlino::FailedTransfer;
using Kind = parlino::ModelDownloadError::Kind;
using Error = QNetworkReply::NetworkError;

// The same file name appears in the download address and in every description that names the file.
const QString kFile = QStringLiteral("ggml-parakeet-tdt-0.6b-v3-q8_0.bin");

TEST(ModelDownloadFailure, AServerNeverReachedIsUnreachableAndTheRestKeepTheirWords) {
    // The expected unreachable text shows this folder as ~/.local/share/Parlino/Models, so the
    // description abbreviates the home directory.
    const QString folder = QDir::homePath() + QStringLiteral("/.local/share/Parlino/Models");
    const QString unreachable =
        QStringLiteral("The model server hub.example could not be reached. Check the network "
                       "connection and try again, or place %1 in "
                       "~/.local/share/Parlino/Models yourself.")
            .arg(kFile);
    struct Case {
        const char* what;
        Error error;
        int status;
        bool cancelled;
        Kind kind;
        QString description;
    };
    // Status 0 with host-not-found or connection-refused counts as unreachable and names the host
    // from the address. A body cut off after status 200 reports the reply's error text. The same
    // OperationCanceledError means stalled or cancelled depending only on the cancelled flag.
    const Case cases[] = {
        {"host not found", Error::HostNotFoundError, 0, false, Kind::unreachable, unreachable},
        {"connection refused", Error::ConnectionRefusedError, 0, false, Kind::unreachable,
         unreachable},
        {"closed during the body", Error::RemoteHostClosedError, 200, false, Kind::network,
         QStringLiteral("The download was interrupted: Connection closed")},
        {"not found", Error::ContentNotFoundError, 404, false, Kind::notFound,
         QStringLiteral("The model file %1 was not found on the server.").arg(kFile)},
        {"server error", Error::InternalServerError, 503, false, Kind::server,
         QStringLiteral("The model server answered HTTP 503.")},
        {"idle time-out", Error::OperationCanceledError, 200, false, Kind::stalled,
         QStringLiteral("The download stalled. Try again later.")},
        {"cancelled", Error::OperationCanceledError, 0, true, Kind::cancelled,
         QStringLiteral("The download was cancelled.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case shares the address, error text and folder. Only the error code, status and
        // cancelled flag vary.
        const parlino::ModelDownloadError error = describeFailedTransfer(
            {.url =
                 QUrl(QStringLiteral("https://hub.example/ggml-org/parakeet-GGUF/resolve/main/") +
                      kFile),
             .fileName = kFile,
             .error = c.error,
             .errorText = QStringLiteral("Connection closed"),
             .status = c.status,
             .cancelled = c.cancelled,
             .modelsFolder = folder});
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.description(), c.description);
    }
}

} // namespace
