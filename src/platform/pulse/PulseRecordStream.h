#pragma once

#include "audio/BufferSlicer.h"

#include <QString>

#include <cstdint>
#include <span>

struct pa_stream;

namespace parlino::pulse {

class SharedAudioEngine;

// One record stream on one source of the shared engine's connection, delivering 32-bit float
// mono samples at 16 kHz (the server converts from the source's format) in buffers of a fixed
// frame count. It stays on the source it was opened on: the server may not move it elsewhere.
class PulseRecordStream {
public:
    // Called on the engine thread with the engine lock held; must not block or wait on the
    // engine.
    class Listener {
    public:
        enum class Event { moved, suspended, failed };
        virtual void onCaptureBuffer(std::span<const float> samples) = 0;
        // `detail`: the device moved to, or the server's reason for a failure.
        virtual void onStreamEvent(Event event, const QString& detail) = 0;

    protected:
        ~Listener() = default;
    };

    // Blocking (bounded); not on the engine thread. Creates the stream on the shared engine's
    // connection. Throws Error when the server cannot be reached or refuses the stream.
    PulseRecordStream(SharedAudioEngine& engine, std::size_t bufferFrames, Listener& listener);
    // Blocking (bounded): disconnects and waits for the server to let the source go. No listener
    // call happens after it returns.
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    // Blocking (bounded); not on the engine thread. Connects to the source named `sourceName` and
    // waits until data can flow. Throws Error with the server's reason when that fails.
    void connect(const QString& sourceName);

    // Connected and not failed.
    bool isRunning() const;
    // The source the stream records from (PA_INVALID_INDEX / "" before it is connected).
    std::uint32_t deviceIndex() const;
    QString deviceName() const;

    // Buffers of another size from now on; the part of a buffer collected so far is dropped.
    void setBufferFrames(std::size_t bufferFrames);

private:
    static void onState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);
    static void onMoved(pa_stream* stream, void* self);
    static void onSuspended(pa_stream* stream, void* self);
    void emitPending();

    SharedAudioEngine& m_engine;
    Listener& m_listener;
    pa_stream* m_stream = nullptr;
    BufferSlicer m_slicer; // engine thread, or a Lock holder
    bool m_disconnecting = false;
    bool m_failureReported = false;
};

} // namespace parlino::pulse
