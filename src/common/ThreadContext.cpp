/*
 * Holds one lazily created QObject per thread, destroyed with that thread's thread_local storage.
 */
#include "common/ThreadContext.h"

#include <memory>

namespace parlino {

QObject* currentThreadContext() {
    thread_local std::unique_ptr<QObject> context;
    if (!context)
        context = std::make_unique<QObject>();
    return context.get();
}

} // namespace parlino
