#pragma once

#include "audio/DeviceChangeFilter.h"

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace parlino::pulse {

// What the engine tells the recorders about the server. Delivered on the engine thread.
struct ServerEvent {
    enum class Kind {
        serverChanged,  // a server change (the default source or sink, the server's settings)
        sourceRemoved,  // the source `sourceIndex` went away
        connectionLost, // the connection to the server failed; every index is void
    };
    Kind kind = Kind::serverChanged;
    std::uint32_t sourceIndex = 0;
};

// The process's one connection to the sound server: a libpulse threaded main loop (the engine
// thread, where every libpulse callback runs) and a context on it. Created on first use under a
// lock and never replaced; when the server goes away the context is replaced by a new one on the
// next use, so the engine reconnects after the server restarts.
//
// Locking contract: every libpulse call on the engine's objects happens while a Lock is held
// (callbacks already hold it). The lock is recursive, but a thread that waits must hold it only
// once. Nothing that waits may run on the engine thread.
class SharedAudioEngine {
public:
    static constexpr std::chrono::milliseconds kConnectTimeoutMs{2000};
    static constexpr std::chrono::milliseconds kOperationTimeoutMs{2000};
    static constexpr std::chrono::milliseconds kReconnectDelayMs{1000};

    static SharedAudioEngine& engine();

    class Lock {
    public:
        explicit Lock(SharedAudioEngine& engine);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        SharedAudioEngine& m_engine;
    };

    bool isEngineThread() const;
    pa_threaded_mainloop* mainloop() const { return m_mainloop; }

    // Blocking (at most kConnectTimeoutMs); Lock held once; not on the engine thread. The
    // connected context, connecting first when there is none or the last one failed; nullptr when
    // the server cannot be reached.
    pa_context* connectedContext(Lock& lock);

    // Blocking (at most `timeoutMs`); Lock held once; not on the engine thread. Waits until
    // `done()` is true, re-checking it whenever an engine callback signals. Returns done().
    bool waitUntil(Lock& lock, const std::function<bool()>& done,
                   std::chrono::milliseconds timeoutMs);

    // Blocking (at most kOperationTimeoutMs); Lock held once; not on the engine thread. Waits
    // for `operation` to finish and releases it. False when it failed to start (nullptr), timed
    // out or the connection was lost; the operation is then cancelled, so its callback never runs.
    bool awaitOperation(Lock& lock, pa_operation* operation);

    // Engine thread (lock held). Wakes the waiters so that they re-check their condition.
    void signal();

    // Observers of server events. Each is called on the engine thread with the lock held and must
    // not block. Adding and removing take the lock; once removeObserver returns, the observer is
    // never called again.
    using Observer = std::function<void(const ServerEvent&)>;
    std::uint64_t addObserver(Observer observer);
    void removeObserver(std::uint64_t id);

    // The input-device list listener: called on the main thread once per change of the list of
    // inputs or of the default source. Replaces the earlier one; there is only ever one.
    // Non-blocking: starts connecting when not connected, and keeps reconnecting while the server
    // is away.
    void setDeviceListListener(std::function<void()> listener);

private:
    SharedAudioEngine();
    ~SharedAudioEngine() = delete; // lives as long as the process

    // Engine thread or Lock held.
    void startConnectingLocked();
    void dropContextLocked();
    // The connection that was up is gone: the recorders and the device-list listener hear of it.
    void connectionLostLocked();
    void scheduleReconnectLocked();
    void onContextState(pa_context* context);
    void onSubscriptionEvent(pa_context* context, pa_subscription_event_type_t type,
                             std::uint32_t index);
    void seedDeviceFilterLocked(pa_context* context);
    void onSeedReply(pa_context* context, void* seed);
    void notifyObserversLocked(const ServerEvent& event);
    void postDeviceListChanged();
    bool hasDeviceListListener() const;

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    bool m_contextWasReady = false;
    bool m_everConnected = false;
    bool m_everFailedToConnect = false; // an attempt ended before its context was ready
    pa_time_event* m_reconnectTimer = nullptr;
    std::map<std::uint64_t, Observer> m_observers;
    std::uint64_t m_nextObserverId = 1;
    DeviceChangeFilter m_deviceFilter; // engine thread

    mutable std::mutex m_listenerMutex;
    std::function<void()> m_deviceListListener;
};

} // namespace parlino::pulse
