/*
 * Runs a callable and turns a thrown std::exception into a CaughtException, taking the description
 * from describeError and the type name from the exception's demangled dynamic type. Anything
 * thrown that is not a std::exception propagates unchanged.
 */
#include "audio/ExceptionBridge.h"

#include "common/Error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace parlino {
namespace {

QString typeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates with malloc, so unique_ptr releases the result with std::free.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled)
        return QString::fromUtf8(demangled.get());
    return QStringLiteral("unknown");
}

} // namespace

bool performCatchingException(const std::function<void()>& block, CaughtException* error) {
    try {
        block();
        return true;
    } catch (const std::exception& exception) {
        if (error) {
            const QString description = describeError(exception);
            error->description =
                description.isEmpty() ? QStringLiteral("Unknown exception") : description;
            // typeid on a reference yields the dynamic type, so a derived exception reports its
            // own name rather than std::exception.
            error->exceptionName = typeName(typeid(exception));
        }
        return false;
    }
}

} // namespace parlino
