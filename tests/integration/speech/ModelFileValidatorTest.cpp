/*
 * Checks that validateModelFile rejects damaged copies of the generated tiny Parakeet and Whisper
 * models. Each kBadFiles entry builds its bytes from both models. The parameterised test writes
 * those bytes to a temporary file and expects a ModelFileError of the listed kind that names the
 * file. It then expects that family's loader to throw as well. The helpers patch little-endian
 * int32 values at fixed byte offsets. Two plain tests check that the unchanged models pass and
 * check the wording of the wrong-family message.
 */
#include "TestModels.h"

#include "speech/models/ModelFileError.h"
#include "speech/models/ModelFileValidator.h"
#include "speech/whispercpp/ParakeetModel.h"
#include "speech/whispercpp/WhisperModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gmock/gmock.h>

#include <functional>
#include <random>

namespace parlino {
namespace {

using Kind = ModelFileError::Kind;
using testing::tinyParakeetModelPath;
using testing::tinyWhisperModelPath;

QByteArray readAll(const QString& path) {
    QFile file(path);
    // EXPECT rather than ASSERT: a missing file fails the test but still returns empty bytes, so
    // the caller can go on.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

QByteArray randomBytes(int count) {
    // The fixed seed makes the "random" bytes the same on every run, so a failing case reproduces.
    std::mt19937 random(11);
    QByteArray bytes(count, '\0');
    for (char& byte : bytes)
        byte = char(random());
    return bytes;
}

// Replaces header field `index` (0 = the first value after the magic).
QByteArray withHeaderField(QByteArray bytes, int index, qint32 value) {
    // For example, index 4 writes bytes 20 to 23: 4 for the magic plus 4 × 4.
    qToLittleEndian(value, bytes.data() + 4 + 4 * index);
    return bytes;
}

// The file without its last tensor, a one-dimensional record: 12 bytes of counts, one extent,
// the name, the data.
QByteArray withoutLastTensor(const QByteArray& bytes, const char* lastName) {
    const qsizetype name = bytes.lastIndexOf(lastName);
    // Going back 16 bytes (12 of counts plus the single 4-byte extent) from the name's last
    // occurrence leaves the file ending just before that record.
    return bytes.left(name - 12 - 4);
}

// The tensor record named `name`, stored with another type of a different size.
QByteArray withTensorType(QByteArray bytes, const char* name, qint32 type) {
    const qsizetype at = bytes.indexOf(name);
    // In a one-dimensional record, the int32 written here sits 4 bytes before the single extent
    // that precedes the name.
    qToLittleEndian(type, bytes.data() + at - 4 - 4);
    return bytes;
}

struct BadFile {
    const char* name;
    ModelFamily family;
    Kind kind;
    // make receives both models, so one table can cover both families and the cross-family cases.
    std::function<QByteArray(const QByteArray& parakeet, const QByteArray& whisper)> make;
};

const BadFile kBadFiles[] = {
    {"parakeet cut inside the magic", ModelFamily::parakeet, Kind::truncated,
     [](auto& p, auto&) { return p.left(2); }},
    {"parakeet cut inside the header", ModelFamily::parakeet, Kind::truncated,
     [](auto& p, auto&) { return p.left(30); }},
    {"parakeet cut inside the vocabulary", ModelFamily::parakeet, Kind::truncated,
     [](auto& p, auto&) { return p.left(p.indexOf("world")); }},
    {"parakeet cut inside the weights", ModelFamily::parakeet, Kind::truncated,
     [](auto& p, auto&) { return p.left(p.size() - 10); }},
    {"parakeet cut at a tensor boundary", ModelFamily::parakeet, Kind::truncated,
     [](auto& p, auto&) { return withoutLastTensor(p, "joint.joint_net.2.bias"); }},
    {"whisper cut inside the weights", ModelFamily::whisper, Kind::truncated,
     [](auto&, auto& w) { return w.left(w.size() / 2); }},
    {"whisper cut at a tensor boundary", ModelFamily::whisper, Kind::truncated,
     [](auto&, auto& w) { return withoutLastTensor(w, "decoder.ln.bias"); }},
    {"whisper file loaded as parakeet", ModelFamily::parakeet, Kind::wrongFamily,
     [](auto&, auto& w) { return w; }},
    {"parakeet file loaded as whisper", ModelFamily::whisper, Kind::wrongFamily,
     [](auto& p, auto&) { return p; }},
    {"random bytes as parakeet", ModelFamily::parakeet, Kind::invalid,
     [](auto&, auto&) { return randomBytes(65536); }},
    {"random bytes as whisper", ModelFamily::whisper, Kind::invalid,
     [](auto&, auto&) { return randomBytes(65536); }},
    {"random bytes behind the magic", ModelFamily::parakeet, Kind::invalid,
     [](auto& p, auto&) { return p.left(4) + randomBytes(65536); }},
    {"a million encoder layers", ModelFamily::parakeet, Kind::invalid,
     [](auto& p, auto&) { return withHeaderField(p, 4, 1000000); }},
    {"an unknown weight type", ModelFamily::parakeet, Kind::invalid,
     [](auto& p, auto&) { return withHeaderField(p, 6, 5); }},
    {"a duration that runs backwards", ModelFamily::parakeet, Kind::invalid,
     [](auto& p, auto&) {
         // The two durations follow the window of 64 floats after the 16 x 33 filter bank.
         QByteArray bytes = p;
         // The offset adds up to 4 + 60 + 8 + 2112 + 4 + 256 = 2444.
         qToLittleEndian(qint32(-1), bytes.data() + 4 + 60 + 8 + 16 * 33 * 4 + 4 + 64 * 4);
         return bytes;
     }},
    {"a tensor stored in a type of another size", ModelFamily::parakeet, Kind::invalid,
     [](auto& p, auto&) { return withTensorType(p, "joint.enc.bias", 1); }},
    {"whisper text state unlike its audio state", ModelFamily::whisper, Kind::invalid,
     [](auto&, auto& w) { return withHeaderField(w, 6, 32); }},
    // ggml's CPU convolution aborts on f32 kernels, which an all-f32 Whisper model has.
    {"whisper with all weights in f32", ModelFamily::whisper, Kind::invalid,
     [](auto&, auto& w) { return withHeaderField(w, 10, 0); }},
};

class ModelFileValidatorRefuses : public ::testing::TestWithParam<BadFile> {};

TEST_P(ModelFileValidatorRefuses, BeforeTheLoaderSeesTheFile) {
    // These are static, so the two model files are read once for all cases.
    static const QByteArray parakeet = readAll(tinyParakeetModelPath());
    static const QByteArray whisper = readAll(tinyWhisperModelPath());
    QTemporaryDir dir;
    // This is the file name that the check on the error description looks for.
    const QString path = dir.filePath(QStringLiteral("ggml-model.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().make(parakeet, whisper));
    file.close();

    try {
        validateModelFile(path, GetParam().family);
        // Reached only if the validator accepted the bytes.
        FAIL() << "accepted";
    } catch (const ModelFileError& error) {
        EXPECT_EQ(error.kind(), GetParam().kind) << error.description().toStdString();
        EXPECT_TRUE(error.description().contains(QStringLiteral("ggml-model.bin")));
    }
    // The family's loader must refuse the same file with the same exception type.
    if (GetParam().family == ModelFamily::parakeet)
        EXPECT_THROW(ParakeetModel::load(path), ModelFileError);
    else
        EXPECT_THROW(WhisperModel::load(path), ModelFileError);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelFileValidatorRefuses, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(ModelFileValidator, AcceptsTheGeneratedModelsOfTheirFamily) {
    // The unmodified generated files must pass for their own family.
    EXPECT_NO_THROW(validateModelFile(tinyParakeetModelPath(), ModelFamily::parakeet));
    EXPECT_NO_THROW(validateModelFile(tinyWhisperModelPath(), ModelFamily::whisper));
}

TEST(ModelFileValidator, NamesTheFamilyAFileBelongsTo) {
    try {
        validateModelFile(tinyWhisperModelPath(), ModelFamily::parakeet);
        FAIL() << "accepted";
    } catch (const ModelFileError& error) {
        // The message names the file by its base name and names both the actual and the expected
        // family.
        EXPECT_EQ(error.description(),
                  QStringLiteral("The model file tiny-whisper.bin is a Whisper model, not a "
                                 "Parakeet model."));
    }
}

} // namespace
} // namespace parlino
