#pragma once

#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace parlino::testing {

// Runs a nested event loop until `task` has finished and returns its result, rethrowing its
// exception. (QCoro::waitFor in QCoro 0.8 loses the exception and then never returns.)
template <typename T>
T awaitBlocking(QCoro::Task<T>& task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                value.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

template <typename T>
T awaitBlocking(QCoro::Task<T>&& task) {
    return awaitBlocking(task);
}

} // namespace parlino::testing
