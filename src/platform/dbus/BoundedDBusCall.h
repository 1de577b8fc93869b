#pragma once

#include "common/Clock.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace parlino {

// Sends `message` on `bus` and awaits its reply for at most `bound` on `clock`. Returns the reply
// (which may be an error message), or nothing when the bound passed first; a late reply is then
// dropped. Must be awaited on a thread that runs a Qt event loop.
QCoro::Task<std::optional<QDBusMessage>> callWithin(QDBusConnection bus, QDBusMessage message,
                                                    Clock& clock, std::chrono::milliseconds bound);

} // namespace parlino
