/*
 * Writes float samples as a WAV file: a 44-byte little-endian header built in memory, followed by
 * the samples' bytes.
 */
#include "shared/FloatWav.h"

#include <QByteArray>
#include <QDataStream>
#include <QFile>

#include <cstdint>
#include <stdexcept>

namespace parlino::bench {

void writeFloatWav(const QString& path, const std::vector<float>& samples) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    const auto dataBytes = std::uint32_t(samples.size() * sizeof(float));
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 36 bytes of header plus the data.
    out << std::uint32_t(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    // Format chunk: 16 bytes long, format 3, one channel, 16000 Hz, 64000 bytes a second, 4-byte
    // frames of 32 bits.
    out << std::uint32_t(16) << std::uint16_t(3) /* IEEE float */ << std::uint16_t(1)
        << std::uint32_t(16000) << std::uint32_t(16000 * 4) << std::uint16_t(4)
        << std::uint16_t(32);
    out.writeRawData("data", 4);
    out << dataBytes;
    // A short write of either the header or the data throws as well.
    if (file.write(header) != header.size() ||
        file.write(reinterpret_cast<const char*>(samples.data()), qint64(dataBytes)) !=
            qint64(dataBytes))
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace parlino::bench
