/*
 * Tests readWavFile, which reads a RIFF/WAVE file of 16 kHz integer or float samples and mixes its
 * channels down to mono floats, and WavFileAudioSource, which plays such a file back through a
 * recording callback in fixed-size chunks. The helpers build wave files byte by byte, so each test
 * can choose the format tag, channel count, rate, bit depth, sub-format and chunk order.
 */
#include "audio/WavFileAudioSource.h"
#include "audio/WavFile.h"
#include "common/Error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

namespace parlino {
namespace {

// A RIFF/WAVE file: a format chunk of the given fields (and an extensible sub-format when
// `subFormat` is set), then `data`.
QByteArray wave(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                const QByteArray& data, std::uint16_t subFormat = 0, bool fmtFirst = true) {
    // The format body is 16 bytes, or 40 for an extensible format with its sub-format tag at
    // offset 24; byte rate and block align are left at zero.
    QByteArray fmt(subFormat ? 40 : 16, '\0');
    qToLittleEndian<std::uint16_t>(tag, fmt.data());
    qToLittleEndian<std::uint16_t>(channels, fmt.data() + 2);
    qToLittleEndian<std::uint32_t>(rate, fmt.data() + 4);
    qToLittleEndian<std::uint16_t>(bits, fmt.data() + 14);
    if (subFormat)
        qToLittleEndian<std::uint16_t>(subFormat, fmt.data() + 24);
    const auto chunk = [](const char* id, const QByteArray& body) {
        QByteArray size(4, '\0');
        qToLittleEndian<std::uint32_t>(std::uint32_t(body.size()), size.data());
        return QByteArray(id) + size + body;
    };
    // A small LIST chunk between fmt and data means the reader must skip chunks it does not know;
    // with fmtFirst false the data comes before fmt, which the reader refuses.
    const QByteArray chunks = fmtFirst
                                  ? chunk("fmt ", fmt) + chunk("LIST", "ab") + chunk("data", data)
                                  : chunk("data", data) + chunk("fmt ", fmt);
    // The RIFF size field is left at zero.
    return QByteArray("RIFF") + QByteArray(4, '\0') + "WAVE" + chunks;
}

QByteArray int16s(std::initializer_list<std::int16_t> values) {
    QByteArray bytes;
    for (const auto value : values) {
        char le[2];
        qToLittleEndian<std::int16_t>(value, le);
        bytes.append(le, 2);
    }
    return bytes;
}

QByteArray floats(std::initializer_list<float> values) {
    QByteArray bytes;
    for (const float value : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        char le[4];
        qToLittleEndian<std::uint32_t>(bits, le);
        bytes.append(le, 4);
    }
    return bytes;
}

class WavFileTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("sound%1.wav").arg(++count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
    int count = 0;
};

TEST_F(WavFileTest, ReadsIntegerAndFloatSamplesMixedToMono) {
    // Stereo frames are averaged and scaled by 1/32768: (16384 + 0) / 2 gives 0.25, and two -32768
    // values give -1.0.
    EXPECT_EQ(readWavFile(write(wave(1, 2, 16000, 16, int16s({16384, 0, -32768, -32768})))),
              (std::vector<float>{0.25f, -1.0f}));
    EXPECT_EQ(readWavFile(write(wave(3, 1, 16000, 32, floats({0.5f, -0.125f})))),
              (std::vector<float>{0.5f, -0.125f}));
    EXPECT_EQ(readWavFile(write(wave(0xfffe, 1, 16000, 32, floats({0.75f}), 3))),
              (std::vector<float>{0.75f}));
    // A data chunk whose size claims more than the file holds: what is there.
    QByteArray open = wave(1, 1, 16000, 16, int16s({8192, 8192}));
    // Overwrites the size field of the last chunk, the data chunk; its 4 data bytes plus the
    // 4-byte field put it at size - 8.
    qToLittleEndian<std::uint32_t>(0xffffffffu, open.data() + open.size() - 8);
    EXPECT_EQ(readWavFile(write(open)), (std::vector<float>{0.25f, 0.25f}));
}

TEST_F(WavFileTest, RefusesWhatItCannotPlay) {
    const QByteArray samples = int16s({1, 2});
    for (const QByteArray& bytes :
         {wave(1, 1, 44100, 16, samples), wave(1, 1, 16000, 8, samples),
          wave(1, 0, 16000, 16, samples), wave(1, 1, 16000, 16, samples, 0, false),
          QByteArray("RIFF\0\0\0\0WAVE", 12), QByteArray("not a sound file"), QByteArray()}) {
        EXPECT_THROW(readWavFile(write(bytes)), Error) << bytes.toHex().toStdString();
    }
    EXPECT_THROW(readWavFile(dir.filePath("missing.wav")), Error);
}

TEST_F(WavFileTest, SourceDeliversTheFileInOrderUntilStopped) {
    std::vector<std::int16_t> ramp(5000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::int16_t(i);
    QByteArray data(reinterpret_cast<const char*>(ramp.data()), qsizetype(ramp.size() * 2));
    const QString path = write(wave(1, 1, 16000, 16, data));

    std::mutex mutex;
    std::vector<float> received;
    std::vector<std::size_t> chunkSizes;
    // 1600 samples a chunk: 5 000 samples come as three full chunks (4 800) and a last one of 200.
    WavFileAudioSource source(path, {1600, false});
    source.startRecording(std::nullopt, [&](std::span<const float> samples) {
        std::lock_guard lock(mutex);
        received.insert(received.end(), samples.begin(), samples.end());
        chunkSizes.push_back(samples.size());
    });
    // The received data is read only after waitUntilDelivered and stopRecording return, and it is
    // gathered under the mutex.
    source.waitUntilDelivered();
    source.stopRecording();

    EXPECT_EQ(received, readWavFile(path));
    EXPECT_EQ(chunkSizes, (std::vector<std::size_t>{1600, 1600, 1600, 200}));
}

TEST_F(WavFileTest, SourceThatCannotReadItsFileDoesNotStart) {
    WavFileAudioSource source(dir.filePath("missing.wav"), {});
    bool called = false;
    EXPECT_THROW(source.startRecording(std::nullopt, [&](auto) { called = true; }), Error);
    // stopRecording after a start that failed must neither throw nor call the callback.
    source.stopRecording();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace parlino
