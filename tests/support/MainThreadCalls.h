#pragma once

#include <QCoreApplication>
#include <QThread>

#include <functional>

namespace parlino::testing {

// Counts the calls of a closure handed to the code under test and notes whether every one came
// on the main thread. The counter must outlive every call of the closure.
struct MainThreadCalls {
    int count = 0;
    bool allOnMainThread = true;

    std::function<void()> closure() {
        return [this] {
            ++count;
            allOnMainThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
};

} // namespace parlino::testing
