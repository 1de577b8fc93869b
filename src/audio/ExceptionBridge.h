#pragma once

#include <QString>

#include <functional>

namespace parlino {

// An exception caught by performCatchingException, as an ordinary error value.
struct CaughtException {
    static constexpr const char* kDomain = "com.parlino.app.ExceptionBridge";
    static constexpr int kCode = -10868;
    QString description;   // the exception's message, or a fixed text when it has none
    QString exceptionName; // the exception's type, or "unknown"
};

// Runs `block`. Returns true when it returns normally; false when it throws a std::exception,
// which is caught and, when `error` is given, described there. Anything thrown that is not a
// std::exception passes through.
bool performCatchingException(const std::function<void()>& block, CaughtException* error = nullptr);

} // namespace parlino
