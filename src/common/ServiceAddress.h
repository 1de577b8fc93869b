#pragma once

#include <QString>
#include <QUrl>

namespace parlino::serviceaddress {

// Whether `url` may carry Parlino's requests to an outside service: an https URL with a host, or
// an http URL whose host is a loopback address (127.0.0.0/8, ::1, "localhost"), which only a test
// server on the same machine can answer.
bool isAcceptable(const QUrl& url);

// Whether `host` names this machine's loopback interface.
bool isLoopbackHost(const QString& host);

// The URL an environment variable holds, else `fallback`; a set but unparsable value counts as
// unset. No check of the scheme: callers decide with isAcceptable().
QUrl fromEnvironment(const char* variable, const QString& fallback);

} // namespace parlino::serviceaddress
