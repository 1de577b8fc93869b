/*
 * Wraps one PulseAudio record stream on the shared engine's connection. The constructor creates
 * the stream and registers four callbacks. connect() opens it on a named source and waits until it
 * is ready or has ended. The destructor disconnects it and waits for the server to drop it. Server
 * callbacks run on the engine thread: onRead pushes peeked samples through the BufferSlicer, which
 * hands fixed-size buffers to the listener, and onState reports an unrequested end once, after
 * flushing what was collected. Every public method takes the engine lock, which is what guards the
 * slicer and the two flags against those callbacks.
 */
#include "platform/pulse/PulseRecordStream.h"

#include "common/Error.h"
#include "platform/pulse/SharedAudioEngine.h"

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

namespace parlino::pulse {
namespace {

// Used by both pa_stream_new and pa_usec_to_bytes, so the fragment size is computed in this
// format: 20 ms at 16000 Hz is 320 frames of 4 bytes, 1280 bytes.
constexpr pa_sample_spec kTargetSpec{PA_SAMPLE_FLOAT32NE, 16000, 1};
// Small fragments: with the server's default the first data comes after about 1.5 s, in large
// chunks.
constexpr std::uint32_t kFragmentMs = 20;
// Bounds the destructor's wait, so a server that never confirms the disconnect still lets the
// object go after one second.
constexpr std::chrono::milliseconds kDisconnectTimeoutMs{1000};

// With no context the error falls back to connection terminated, so a message is always produced.
QString serverError(pa_context* context) {
    return QString::fromUtf8(
        pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONTERMINATED));
}

} // namespace

PulseRecordStream::PulseRecordStream(SharedAudioEngine& engine, std::size_t bufferFrames,
                                     Listener& listener)
    : m_engine(engine)
    , m_listener(listener)
    , m_slicer(bufferFrames) {
    // connectedContext waits on the engine while this lock is held, and returns null on the engine
    // thread or when no ready connection appears within its timeout.
    SharedAudioEngine::Lock lock(m_engine);
    pa_context* context = m_engine.connectedContext(lock);
    if (!context)
        throw Error(QStringLiteral("The sound server cannot be reached"));
    m_stream = pa_stream_new(context, "Parlino recording", &kTargetSpec, nullptr);
    if (!m_stream)
        throw Error(serverError(context));
    // Each callback gets this object as userdata; the destructor clears them before releasing the
    // stream.
    pa_stream_set_state_callback(m_stream, &PulseRecordStream::onState, this);
    pa_stream_set_read_callback(m_stream, &PulseRecordStream::onRead, this);
    pa_stream_set_moved_callback(m_stream, &PulseRecordStream::onMoved, this);
    pa_stream_set_suspended_callback(m_stream, &PulseRecordStream::onSuspended, this);
}

PulseRecordStream::~PulseRecordStream() {
    SharedAudioEngine::Lock lock(m_engine);
    // Set first so that onState, which fires during the disconnect, does not report this end as a
    // failure.
    m_disconnecting = true;
    // Data, move and suspend callbacks are cleared under the lock, so none of them reaches the
    // listener after this point. The state callback stays until after the wait, because it is what
    // wakes the waiter.
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(m_stream, nullptr, nullptr);
    // Only a good, connected stream is disconnected. On the engine thread no wait happens, because
    // the state change cannot be delivered while that thread is blocked.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)) &&
        pa_stream_get_state(m_stream) != PA_STREAM_UNCONNECTED &&
        pa_stream_disconnect(m_stream) == 0 && !m_engine.isEngineThread()) {
        // Wait for the server to drop the stream, so that the source is released when this
        // returns.
        m_engine.waitUntil(
            lock, [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)); },
            kDisconnectTimeoutMs);
    }
    // Cleared only after the wait, because onState's signal is what ends that wait.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_unref(m_stream);
}

void PulseRecordStream::connect(const QString& sourceName) {
    SharedAudioEngine::Lock lock(m_engine);
    // A value of -1 leaves a field to the server. Only fragsize is set: with ADJUST_LATENCY, the
    // server delivers data about every 20 ms.
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.tlength = std::uint32_t(-1);
    attributes.prebuf = std::uint32_t(-1);
    attributes.minreq = std::uint32_t(-1);
    attributes.fragsize =
        std::uint32_t(pa_usec_to_bytes(kFragmentMs * PA_USEC_PER_MSEC, &kTargetSpec));
    // DONT_MOVE keeps the stream on the named source; if that source goes away, the stream fails
    // instead of following another device.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    const QByteArray name = sourceName.toUtf8();
    if (pa_stream_connect_record(m_stream, name.constData(), &attributes, flags) < 0)
        throw Error(serverError(pa_stream_get_context(m_stream)));
    // Waits for READY or for any end state. onState signals the engine on every change, which
    // wakes this wait.
    const bool settled = m_engine.waitUntil(
        lock,
        [this] {
            const auto state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        SharedAudioEngine::kOperationTimeoutMs);
    if (!settled)
        throw Error(QStringLiteral("The sound server did not open the recording stream in time"));
    // The stream failed or terminated while connecting; the context's last error carries the
    // server's reason.
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
        throw Error(serverError(pa_stream_get_context(m_stream)));
}

bool PulseRecordStream::isRunning() const {
    SharedAudioEngine::Lock lock(m_engine);
    return pa_stream_get_state(m_stream) == PA_STREAM_READY && !m_failureReported;
}

std::uint32_t PulseRecordStream::deviceIndex() const {
    SharedAudioEngine::Lock lock(m_engine);
    // Until READY the server has not assigned a device, so the invalid index is returned without
    // asking.
    return pa_stream_get_state(m_stream) == PA_STREAM_READY ? pa_stream_get_device_index(m_stream)
                                                            : PA_INVALID_INDEX;
}

QString PulseRecordStream::deviceName() const {
    SharedAudioEngine::Lock lock(m_engine);
    const char* name = pa_stream_get_state(m_stream) == PA_STREAM_READY
                           ? pa_stream_get_device_name(m_stream)
                           : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

void PulseRecordStream::setBufferFrames(std::size_t bufferFrames) {
    SharedAudioEngine::Lock lock(m_engine);
    // Taken under the lock because onRead pushes into the same slicer on the engine thread.
    m_slicer.reset(bufferFrames);
}

void PulseRecordStream::onState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    const auto state = pa_stream_get_state(stream);
    // A stream ends by itself when its source goes away or the connection fails; the server then
    // reports FAILED, or TERMINATED when the connection was closed under it.
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !self->m_disconnecting &&
        !self->m_failureReported) {
        self->m_failureReported = true;
        // What was captured up to the failure belongs to the recording.
        self->emitPending();
        self->m_listener.onStreamEvent(Listener::Event::failed,
                                       serverError(pa_stream_get_context(stream)));
    }
    // Every state change signals, waking any wait in connect() or in the destructor.
    self->m_engine.signal();
}

void PulseRecordStream::emitPending() {
    // Hands whatever the slicer holds to the listener.
    m_slicer.flush([this](std::span<const float> buffer) { m_listener.onCaptureBuffer(buffer); });
}

void PulseRecordStream::onRead(pa_stream* stream, std::size_t, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    const void* data = nullptr;
    std::size_t bytes = 0;
    // Loops until nothing is readable, so one callback drains every queued fragment. A failed peek
    // or an empty fragment leaves the loop without dropping.
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole (data == nullptr) is a gap in the capture: it is skipped, as a dropped buffer.
        if (data) {
            // The byte count is divided by 4: a 1280-byte fragment gives 320 samples, which is
            // exactly one buffer when the frame count is 320.
            const std::span<const float> samples(static_cast<const float*>(data),
                                                 bytes / sizeof(float));
            self->m_slicer.push(samples, [self](std::span<const float> buffer) {
                self->m_listener.onCaptureBuffer(buffer);
            });
        }
        // Each peeked fragment, holes included, must be dropped before the next peek can return
        // new data.
        pa_stream_drop(stream);
    }
}

void PulseRecordStream::onMoved(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    // The new device's name becomes the event detail; it is an empty string when the server gives
    // none.
    const char* name = pa_stream_get_device_name(stream);
    self->m_listener.onStreamEvent(Listener::Event::moved,
                                   name ? QString::fromUtf8(name) : QString());
}

void PulseRecordStream::onSuspended(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    // Resume notifications (0) and errors (negative) are ignored; only a suspension is reported.
    if (pa_stream_is_suspended(stream) == 1)
        self->m_listener.onStreamEvent(Listener::Event::suspended, QString());
}

} // namespace parlino::pulse
