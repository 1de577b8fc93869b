/*
 * Runs one process-wide PulseAudio threaded main loop and at most one context on it, shared by
 * every stream and query. A caller takes Lock, calls connectedContext to reuse or reconnect the
 * context, and blocks in waitUntil until a predicate holds or a timer expires; server callbacks
 * call signal() to wake it. On READY the engine subscribes to source and server events and seeds
 * m_deviceFilter from a source listing and the default source. Failures drop the context, tell
 * observers, post the device-list listener to the main thread and, while a listener exists,
 * schedule a reconnect. Observers are called on the engine thread with the lock held; the listener
 * always runs on the main thread.
 */
#include "platform/pulse/SharedAudioEngine.h"

#include "common/Logging.h"
#include "common/MainThread.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

#include <sys/time.h>

#include <vector>

namespace parlino::pulse {
namespace {

constexpr const char* kApplicationName = "Parlino";

// Converts a delay into the absolute time the main loop API expects: now plus the delay in
// microseconds, so 1000 ms becomes now plus 1,000,000 µs.
pa_time_event* newTimer(pa_mainloop_api* api, std::chrono::milliseconds delay,
                        pa_time_event_cb_t callback, void* userdata) {
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(delay.count()) * PA_USEC_PER_MSEC);
    return api->time_new(api, &when, callback, userdata);
}

// The listing of sources and the default source that a fresh connection starts from.
struct Seed {
    // Source indices from the listing, split by whether the source is the monitor of a sink.
    std::vector<std::uint32_t> inputs;
    std::vector<std::uint32_t> monitors;
    QString defaultSourceName;
    // One reply for the end of the source listing and one for the server info; the seed is applied
    // when both have arrived.
    int pendingReplies = 2;
    bool notifyWhenDone = false;
};

} // namespace

// Created on first use under its own mutex and never deleted, so the C callbacks that reach it
// through engine() can do so until the process exits.
SharedAudioEngine& SharedAudioEngine::engine() {
    static std::mutex creationMutex;
    static SharedAudioEngine* instance = nullptr;
    std::lock_guard lock(creationMutex);
    if (!instance)
        instance = new SharedAudioEngine();
    return *instance;
}

SharedAudioEngine::SharedAudioEngine()
    : m_mainloop(pa_threaded_mainloop_new()) {
    pa_threaded_mainloop_set_name(m_mainloop, "parlino-audio");
    if (pa_threaded_mainloop_start(m_mainloop) < 0)
        qCCritical(lcAudio, "Could not start the audio thread");
}

// Holding the loop's lock keeps the engine thread from running callbacks, so state those callbacks
// touch may be read or changed under it.
SharedAudioEngine::Lock::Lock(SharedAudioEngine& engine)
    : m_engine(engine) {
    pa_threaded_mainloop_lock(m_engine.m_mainloop);
}

SharedAudioEngine::Lock::~Lock() {
    pa_threaded_mainloop_unlock(m_engine.m_mainloop);
}

bool SharedAudioEngine::isEngineThread() const {
    return pa_threaded_mainloop_in_thread(m_mainloop) != 0;
}

void SharedAudioEngine::signal() {
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

// Needs Lock held; the parameter is unused. Waiting on the loop's condition releases the lock
// while blocked. Every signal() wakes the wait and the predicate is checked again, so unrelated
// signals are harmless.
bool SharedAudioEngine::waitUntil(Lock&, const std::function<bool()>& done,
                                  std::chrono::milliseconds timeoutMs) {
    if (done())
        return true;
    // Lives on this stack frame; the timer is freed before returning, so its callback cannot touch
    // the frame afterwards.
    struct Deadline {
        pa_threaded_mainloop* mainloop;
        bool expired = false;
    } deadline{m_mainloop};
    auto* api = pa_threaded_mainloop_get_api(m_mainloop);
    pa_time_event* timer = newTimer(
        api, timeoutMs,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* deadline = static_cast<Deadline*>(userdata);
            deadline->expired = true;
            pa_threaded_mainloop_signal(deadline->mainloop, 0);
        },
        &deadline);
    // The timer's callback sets expired and signals, so a server that never answers cannot block
    // the caller beyond timeoutMs.
    while (!done() && !deadline.expired)
        pa_threaded_mainloop_wait(m_mainloop);
    api->time_free(timer);
    // Checked again rather than returning !expired, so a condition met just as the timer fired
    // still counts as success.
    return done();
}

pa_context* SharedAudioEngine::connectedContext(Lock& lock) {
    // Blocking on the engine thread is impossible, so no context is offered there.
    if (isEngineThread())
        return nullptr;
    // A missing or failed context is replaced; one that is connecting or ready is reused.
    if (!m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        startConnectingLocked();
    // Ends at READY, at a failure, or when the context was dropped during the wait.
    waitUntil(
        lock,
        [this] {
            return !m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) ||
                   pa_context_get_state(m_context) == PA_CONTEXT_READY;
        },
        kConnectTimeoutMs);
    if (!m_context)
        return nullptr;
    const auto state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY)
        return m_context;
    if (PA_CONTEXT_IS_GOOD(state)) {
        // Still connecting: the server accepted the socket but does not answer.
        qCWarning(lcAudio, "The sound server did not answer within %lld ms",
                  static_cast<long long>(kConnectTimeoutMs.count()));
        dropContextLocked();
    }
    return nullptr;
}

// Returns true only for an operation that completed. A null, cancelled or timed-out operation
// gives false. The state callback signals, so the wait ends as soon as the reply is in.
bool SharedAudioEngine::awaitOperation(Lock& lock, pa_operation* operation) {
    if (!operation)
        return false;
    pa_operation_set_state_callback(
        operation,
        [](pa_operation*, void* self) { static_cast<SharedAudioEngine*>(self)->signal(); }, this);
    waitUntil(
        lock, [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
        kOperationTimeoutMs);
    const auto state = pa_operation_get_state(operation);
    if (state == PA_OPERATION_RUNNING) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
        // The server holds the connection but does not answer: start over on the next use.
        qCWarning(lcAudio, "The sound server did not answer within %lld ms",
                  static_cast<long long>(kOperationTimeoutMs.count()));
        dropContextLocked();
        return false;
    }
    // Cleared before the unref so that no later state change calls into the engine through this
    // operation.
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return state == PA_OPERATION_DONE;
}

void SharedAudioEngine::startConnectingLocked() {
    // The old context is dropped first, which detaches its callbacks and keeps at most one context
    // in existence.
    dropContextLocked();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kApplicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.parlino.app");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop),
                                             kApplicationName, properties);
    pa_proplist_free(properties);
    if (!m_context)
        return;
    // Reset so that a failure before READY counts as a failed attempt, not as a lost connection.
    m_contextWasReady = false;
    pa_context_set_state_callback(
        m_context,
        [](pa_context* context, void* self) {
            static_cast<SharedAudioEngine*>(self)->onContextState(context);
        },
        this);
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
           void* self) {
            static_cast<SharedAudioEngine*>(self)->onSubscriptionEvent(context, type, index);
        },
        this);
    // A refused connection fails at once or through the state callback; either way the context
    // ends up FAILED, which the callers see.
    pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

void SharedAudioEngine::dropContextLocked() {
    if (!m_context)
        return;
    // m_context is cleared and the callbacks are detached before disconnecting, so this context's
    // own teardown never reaches onContextState or onSubscriptionEvent.
    pa_context* context = m_context;
    m_context = nullptr;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    // A context that had been ready is reported as lost and retried only while a listener exists.
    // One that never got ready marks a failed attempt, which makes the next seed notify.
    if (m_contextWasReady) {
        connectionLostLocked();
        if (hasDeviceListListener())
            scheduleReconnectLocked();
    } else {
        m_everFailedToConnect = true;
    }
    // Wakes any waiter so that it sees m_context gone.
    signal();
}

void SharedAudioEngine::connectionLostLocked() {
    m_contextWasReady = false;
    // The filter is emptied, so the device list stays empty until the next seed.
    m_deviceFilter.reset({}, {}, {});
    notifyObserversLocked({ServerEvent::Kind::connectionLost, 0});
    postDeviceListChanged();
}

void SharedAudioEngine::onContextState(pa_context* context) {
    // Callbacks from a context that has already been replaced are ignored.
    if (context != m_context)
        return;
    const auto state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        m_contextWasReady = true;
        // Fire-and-forget: the operation is released at once, and the events arrive through the
        // subscribe callback set when connecting.
        pa_operation* subscribed =
            pa_context_subscribe(context,
                                 static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                                                     PA_SUBSCRIPTION_MASK_SERVER),
                                 nullptr, nullptr);
        if (subscribed)
            pa_operation_unref(subscribed);
        seedDeviceFilterLocked(context);
        // Set after seeding, so the process's first seed sees it false and does not notify unless
        // an attempt had failed before it.
        m_everConnected = true;
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        if (m_contextWasReady) {
            qCWarning(lcAudio, "Lost the connection to the sound server: %s",
                      pa_strerror(pa_context_errno(context)));
            connectionLostLocked();
        } else {
            m_everFailedToConnect = true;
        }
        // Reconnects are scheduled only while a listener exists; otherwise the next
        // connectedContext call reconnects on demand.
        if (hasDeviceListListener())
            scheduleReconnectLocked();
    }
    signal();
}

void SharedAudioEngine::seedDeviceFilterLocked(pa_context* context) {
    // On the heap because two asynchronous replies share it and the last one frees it.
    auto* seed = new Seed;
    // The first connection of the process brings the list that its first reader already saw,
    // unless an attempt failed before it (a start before the server was up): readers then saw no
    // server, and the list is news to them.
    seed->notifyWhenDone = m_everConnected || m_everFailedToConnect;
    pa_operation* listing = pa_context_get_source_info_list(
        context,
        [](pa_context* context, const pa_source_info* info, int eol, void* userdata) {
            auto* seed = static_cast<Seed*>(userdata);
            if (eol != 0) {
                // The C callback carries only the seed, so the engine is reached through engine().
                SharedAudioEngine::engine().onSeedReply(context, seed);
                return;
            }
            (info->monitor_of_sink != PA_INVALID_INDEX ? seed->monitors : seed->inputs)
                .push_back(info->index);
        },
        seed);
    pa_operation* server = pa_context_get_server_info(
        context,
        [](pa_context* context, const pa_server_info* info, void* userdata) {
            auto* seed = static_cast<Seed*>(userdata);
            // Missing info or a missing name leaves the default source empty.
            if (info && info->default_source_name)
                seed->defaultSourceName = QString::fromUtf8(info->default_source_name);
            SharedAudioEngine::engine().onSeedReply(context, seed);
        },
        seed);
    if (!listing || !server) {
        // The connection is failing: nothing more will answer this seed.
        if (listing)
            pa_operation_cancel(listing);
        if (server)
            pa_operation_cancel(server);
        delete seed;
    }
    if (listing)
        pa_operation_unref(listing);
    if (server)
        pa_operation_unref(server);
}

void SharedAudioEngine::onSeedReply(pa_context* context, void* userdata) {
    // Called once per reply; the seed is applied and freed with the last one. When the connection
    // fails first, the operations are cancelled and the seed is leaked, which is rare and small.
    auto* seed = static_cast<Seed*>(userdata);
    // pendingReplies starts at 2: the first reply brings it to 1 and returns, and the second
    // brings it to 0 and applies the seed.
    if (--seed->pendingReplies > 0)
        return;
    // A seed from a context that was replaced meanwhile is discarded but still freed.
    if (context == m_context) {
        m_deviceFilter.reset(seed->inputs, seed->monitors, seed->defaultSourceName);
        if (seed->notifyWhenDone)
            postDeviceListChanged();
    }
    delete seed;
}

void SharedAudioEngine::onSubscriptionEvent(pa_context* context, pa_subscription_event_type_t type,
                                            std::uint32_t index) {
    if (context != m_context)
        return;
    // The event type packs the facility (source or server) and the kind (new, change or remove)
    // into separate bit fields.
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
        if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            // Observers hear every removal; the listener is posted only when sourceRemoved returns
            // true.
            notifyObserversLocked({ServerEvent::Kind::sourceRemoved, index});
            if (m_deviceFilter.sourceRemoved(index))
                postDeviceListChanged();
            return;
        }
        // Only indices that the filter reports as unknown are looked up; other new or change
        // events end here.
        if (!m_deviceFilter.isUnknown(index))
            return;
        pa_operation* lookup = pa_context_get_source_info_by_index(
            context, index,
            [](pa_context* context, const pa_source_info* info, int eol, void*) {
                auto& engine = SharedAudioEngine::engine();
                // The end-of-list marker and replies for a replaced context are ignored.
                if (eol != 0 || !info || context != engine.m_context)
                    return;
                if (engine.m_deviceFilter.sourceSeen(info->index,
                                                     info->monitor_of_sink != PA_INVALID_INDEX))
                    engine.postDeviceListChanged();
            },
            nullptr);
        if (lookup)
            pa_operation_unref(lookup);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        // Observers hear every server change; the listener is posted only when defaultSourceSeen
        // returns true.
        notifyObserversLocked({ServerEvent::Kind::serverChanged, 0});
        pa_operation* lookup = pa_context_get_server_info(
            context,
            [](pa_context* context, const pa_server_info* info, void*) {
                auto& engine = SharedAudioEngine::engine();
                if (!info || context != engine.m_context)
                    return;
                const QString name = info->default_source_name
                                         ? QString::fromUtf8(info->default_source_name)
                                         : QString();
                if (engine.m_deviceFilter.defaultSourceSeen(name))
                    engine.postDeviceListChanged();
            },
            nullptr);
        if (lookup)
            pa_operation_unref(lookup);
    }
}

void SharedAudioEngine::scheduleReconnectLocked() {
    // At most one timer is pending; requests made while it waits are ignored.
    if (m_reconnectTimer)
        return;
    m_reconnectTimer = newTimer(
        pa_threaded_mainloop_get_api(m_mainloop), kReconnectDelayMs,
        [](pa_mainloop_api* api, pa_time_event* timer, const timeval*, void* self) {
            auto* engine = static_cast<SharedAudioEngine*>(self);
            // The timer frees itself and clears the member first, so a reconnect that fails can
            // schedule a new one.
            api->time_free(timer);
            engine->m_reconnectTimer = nullptr;
            if (!engine->hasDeviceListListener())
                return;
            // Skips the reconnect when a connection came up meanwhile, for example through
            // connectedContext.
            if (!engine->m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(engine->m_context)))
                engine->startConnectingLocked();
        },
        this);
}

std::uint64_t SharedAudioEngine::addObserver(Observer observer) {
    Lock lock(*this);
    // Ids grow by one per call, so a removed id is not handed out again.
    const auto id = m_nextObserverId++;
    m_observers.emplace(id, std::move(observer));
    return id;
}

void SharedAudioEngine::removeObserver(std::uint64_t id) {
    Lock lock(*this);
    m_observers.erase(id);
}

void SharedAudioEngine::notifyObserversLocked(const ServerEvent& event) {
    // A copy: an observer may add or remove observers.
    const auto observers = m_observers;
    for (const auto& [id, observer] : observers)
        observer(event);
}

void SharedAudioEngine::setDeviceListListener(std::function<void()> listener) {
    {
        // Guarded by its own mutex rather than the engine lock, so the main-thread task can read
        // it without waiting on the engine.
        std::lock_guard lock(m_listenerMutex);
        m_deviceListListener = std::move(listener);
    }
    Lock lock(*this);
    // Setting a listener also starts a connection, so changes are reported without an earlier
    // query.
    if (!m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        startConnectingLocked();
}

bool SharedAudioEngine::hasDeviceListListener() const {
    std::lock_guard lock(m_listenerMutex);
    return static_cast<bool>(m_deviceListListener);
}

void SharedAudioEngine::postDeviceListChanged() {
    if (!hasDeviceListListener())
        return;
    // Queued to the main thread; the listener is read when the task runs, so a closure set in
    // between is the one called.
    postToMainThread([this] {
        std::function<void()> listener;
        {
            std::lock_guard lock(m_listenerMutex);
            // Copied out and called after the mutex is released, so the listener may itself call
            // setDeviceListListener.
            listener = m_deviceListListener;
        }
        if (listener)
            listener();
    });
}

} // namespace parlino::pulse
