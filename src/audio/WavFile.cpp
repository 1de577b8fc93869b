/*
 * Reads a RIFF/WAVE file as mono float samples. It checks the 12-byte header, then walks the
 * chunks in file order. Each "fmt " chunk is parsed into a Format, and a later one replaces an
 * earlier one. At the first "data" chunk the frames are mixed down and returned. Other chunks are
 * skipped over. Only 16-bit integer or 32-bit float samples at 16000 Hz with at least one channel
 * are accepted; any other layout, and any truncated header or chunk, throws Error naming the file.
 */
#include "audio/WavFile.h"

#include "common/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace parlino {

namespace {

// There is no resampling, so any other rate is refused.
constexpr std::uint32_t kSampleRate = 16000;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
// With this tag, the real format is read from the extension.
constexpr std::uint16_t kFormatExtensible = 0xfffe;

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
};

Error badFile(const QString& path, const QString& reason) {
    return Error(QStringLiteral("The sound file %1 cannot be used: %2.")
                     .arg(QFileInfo(path).fileName(), reason));
}

std::uint16_t u16(const char* bytes) {
    return qFromLittleEndian<std::uint16_t>(bytes);
}
std::uint32_t u32(const char* bytes) {
    return qFromLittleEndian<std::uint32_t>(bytes);
}

// Fields are read at fixed little-endian offsets: tag at 0, channels at 2, rate at 4, bits per
// sample at 14; bytes 8 to 13 are not used.
Format parseFormat(const QByteArray& chunk, const QString& path) {
    if (chunk.size() < 16)
        throw badFile(path, QStringLiteral("its format chunk is too short"));
    Format format;
    format.tag = u16(chunk.constData());
    format.channels = u16(chunk.constData() + 2);
    format.sampleRate = u32(chunk.constData() + 4);
    format.bitsPerSample = u16(chunk.constData() + 14);
    // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its sub-format GUID.
    if (format.tag == kFormatExtensible) {
        // 26 bytes are needed: the sub-format tag is read at offset 24 and takes 2 bytes.
        if (chunk.size() < 26)
            throw badFile(path, QStringLiteral("its extended format chunk is too short"));
        format.tag = u16(chunk.constData() + 24);
    }
    // Tag and width are checked together, so 24-bit integer or 64-bit float samples are refused.
    const bool pcm16 = format.tag == kFormatPcm && format.bitsPerSample == 16;
    const bool float32 = format.tag == kFormatFloat && format.bitsPerSample == 32;
    if (!pcm16 && !float32)
        throw badFile(path,
                      QStringLiteral("only 16-bit integer and 32-bit float samples are read"));
    if (format.channels < 1)
        throw badFile(path, QStringLiteral("it has no channels"));
    if (format.sampleRate != kSampleRate)
        throw badFile(
            path, QStringLiteral("its sample rate is %1 Hz, not 16000 Hz").arg(format.sampleRate));
    return format;
}

std::vector<float> mixDown(const QByteArray& data, const Format& format) {
    // parseFormat guarantees 2 or 4 bytes and at least one channel, so frameBytes is never 0.
    // Example: stereo 16-bit gives 4-byte frames, and 10 data bytes give 2 frames; the trailing 2
    // bytes are dropped.
    const std::size_t bytesPerSample = format.bitsPerSample / 8;
    const std::size_t frameBytes = bytesPerSample * format.channels;
    const std::size_t frames = std::size_t(data.size()) / frameBytes;
    std::vector<float> samples(frames);
    const char* bytes = data.constData();
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (std::size_t channel = 0; channel < format.channels; ++channel) {
            const char* sample = bytes + frame * frameBytes + channel * bytesPerSample;
            if (format.tag == kFormatPcm) {
                // Dividing by 32768 maps -32768 to -1.0 and 32767 to about 0.99997.
                sum += float(qFromLittleEndian<std::int16_t>(sample)) / 32768.0f;
            } else {
                const std::uint32_t bits = u32(sample);
                float value;
                // The bits are copied into a float rather than cast through a pointer, and are
                // taken from little-endian order first.
                std::memcpy(&value, &bits, sizeof value);
                sum += value;
            }
        }
        // Channels are averaged: 0.5 and -0.1 give 0.2.
        samples[frame] = sum / float(format.channels);
    }
    return samples;
}

} // namespace

std::vector<float> readWavFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw badFile(path, file.errorString());
    // The 4-byte RIFF size at offset 4 is not checked.
    const QByteArray header = file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE")
        throw badFile(path, QStringLiteral("it is not a WAVE file"));

    std::optional<Format> format;
    while (true) {
        const QByteArray chunkHeader = file.read(8);
        // Reaching the end before any data chunk ends here.
        if (chunkHeader.size() < 8)
            throw badFile(path, QStringLiteral("it has no sample data"));
        const QByteArray id = chunkHeader.left(4);
        // Held as qint64, so the padding added below cannot overflow 32 bits.
        const qint64 size = u32(chunkHeader.constData() + 4);
        // Chunks are padded to an even length. A data chunk may claim more than the file holds
        // (streamed writers leave the size open): read what is there.
        const qint64 available = file.size() - file.pos();
        if (id == "data") {
            if (!format)
                throw badFile(path, QStringLiteral("its samples come before their format"));
            return mixDown(file.read(std::min(size, available)), *format);
        }
        // This applies only to chunks that are not data; those must fit whole in what is left.
        if (size > available)
            throw badFile(path, QStringLiteral("it is cut short"));
        // An odd size reads one pad byte more: a 17-byte chunk consumes 18 bytes, so the next
        // header starts on an even offset.
        const QByteArray chunk = file.read(size + (size & 1));
        if (id == "fmt ")
            format = parseFormat(chunk, path);
    }
}

} // namespace parlino
