/*
 * Checks that a ggml model file has exactly the layout the loader expects, before any recognizer
 * loads it. validateModelFile opens the file through openModelFile and checks the magic value. It
 * then reads the requested family's header fields. If they are implausible, it rereads them as the
 * other family to tell a wrong-family file from a broken one. It then walks the mel filters, the
 * Parakeet window and durations, the vocabulary and every tensor record, comparing them against
 * tensorLayout. Internal failures are thrown as Truncated, Invalid or WrongFamily and become
 * ModelFileError kinds at the end. Reader checks the remaining bytes before each read or skip, so
 * a corrupt length ends as Truncated instead of a read past the end.
 */
#include "speech/models/ModelFileValidator.h"

#include "speech/SpeechLogging.h"
#include "speech/models/ModelFileError.h"

#include <QFile>
#include <QFileInfo>

#include <unordered_map>

namespace parlino {

using namespace ggml_layout;

namespace {

// Longest vocabulary entry accepted; real entries are a few dozen bytes.
constexpr std::uint32_t kMaxTokenBytes = 1024;
// Checked before the name is read, so a corrupt length cannot cause a large allocation.
constexpr std::int32_t kMaxTensorNameBytes = 256;
// Longest step of the transducer's duration head, in encoder frames (real models: 4).
constexpr std::uint32_t kMaxTdtDuration = 64;

// The file ends before the structure it announces.
struct Truncated {
    // Logged and then replaced by ModelFileError::Kind::truncated; the user never sees this text.
    std::string detail;
};
// The structure is not one the loader can use.
struct Invalid {
    // Shown to the user inside the parentheses of the invalid-model message.
    std::string detail;
};
// The header is a plausible header of the other family.
struct WrongFamily {
    // The family whose header was plausible; the user is told this family's name.
    ModelFamily found;
};

// Sequential little-endian reads that never run past the end of the file.
class Reader {
public:
    // The size is taken once here, and remaining() is always measured against it.
    explicit Reader(QFile& file)
        : m_file(file)
        , m_size(file.size()) {}

    qint64 position() const { return m_file.pos(); }
    qint64 remaining() const { return m_size - m_file.pos(); }
    bool atEnd() const { return remaining() == 0; }

    // Unchecked, because it is only used to go back to a position that was already read.
    void seek(qint64 position) { m_file.seek(position); }

    std::int32_t i32(const char* what) {
        std::int32_t value = 0;
        read(&value, sizeof value, what);
        return value;
    }
    std::uint32_t u32(const char* what) {
        std::uint32_t value = 0;
        read(&value, sizeof value, what);
        return value;
    }
    // The string is allocated before the length is checked, so callers bound `count` first.
    std::string bytes(qint64 count, const char* what) {
        std::string value(std::size_t(count), '\0');
        read(value.data(), count, what);
        return value;
    }
    // Negative counts are refused as well. Without this, a corrupt size could seek backwards and
    // make the tensor loop reread the same records forever.
    void skip(qint64 count, const char* what) {
        if (count < 0 || count > remaining())
            throw Truncated{std::string("it ends inside ") + what};
        m_file.seek(m_file.pos() + count);
    }

private:
    // The first check turns an announced length beyond the file into Truncated without reading
    // anything. The second catches a short read from the device.
    void read(void* target, qint64 count, const char* what) {
        if (count > remaining())
            throw Truncated{std::string("it ends inside ") + what};
        if (m_file.read(static_cast<char*>(target), count) != count)
            throw Truncated{std::string("it could not be read in ") + what};
    }

    QFile& m_file;
    qint64 m_size;
};

// Reads kFieldCount signed 32-bit fields in file order. Their plausibility is left to
// implausibility().
template <typename HParams>
HParams readHParams(Reader& reader) {
    std::array<std::int32_t, HParams::kFieldCount> fields{};
    for (auto& field : fields)
        field = reader.i32("the header");
    return HParams::fromFields(fields);
}

// The mel filter bank: its two extents, then its float values.
void checkFilters(Reader& reader, std::int32_t expectedMels, std::int32_t expectedBins) {
    // The size is computed in 64 bits: 80 mels by 201 bins at 4 bytes a float is 64320 bytes to
    // skip.
    const auto mels = reader.i32("the mel filters");
    const auto bins = reader.i32("the mel filters");
    if (mels != expectedMels || bins != expectedBins)
        throw Invalid{"mel filters of " + std::to_string(mels) + " x " + std::to_string(bins)};
    reader.skip(qint64(mels) * bins * qint64(sizeof(float)), "the mel filters");
}

// The bounds are inclusive. Each entry is a 32-bit length followed by that many bytes, and the
// length is capped before the skip.
void checkVocabulary(Reader& reader, std::int32_t minimumCount, std::int32_t maximumCount) {
    const auto count = reader.i32("the vocabulary");
    if (count < minimumCount || count > maximumCount)
        throw Invalid{"a vocabulary of " + std::to_string(count) + " tokens"};
    for (std::int32_t i = 0; i < count; ++i) {
        const auto length = reader.u32("the vocabulary");
        if (length > kMaxTokenBytes)
            throw Invalid{"a vocabulary entry of " + std::to_string(length) + " bytes"};
        reader.skip(length, "the vocabulary");
    }
}

void checkParakeetPreamble(Reader& reader, const ParakeetHParams& h) {
    // The bin count follows from the FFT size, so an nFft of 512 expects 257 bins.
    checkFilters(reader, h.nMels, h.nFft / 2 + 1);
    // The analysis window is centred inside the FFT frame, so it cannot be longer.
    const auto window = reader.i32("the window function");
    if (window < 0 || window > h.nFft)
        throw Invalid{"a window of " + std::to_string(window) + " samples"};
    reader.skip(qint64(window) * qint64(sizeof(float)), "the window function");
    // Reads nTdtDurations values and only bounds them; none are kept.
    for (std::int32_t i = 0; i < h.nTdtDurations; ++i) {
        if (reader.u32("the durations") > kMaxTdtDuration)
            throw Invalid{"an implausible token duration"};
    }
    // The blank token's id is the vocabulary's length and must match the joint's output.
    checkVocabulary(reader, h.nVocab, h.nVocab);
}

void checkWhisperPreamble(Reader& reader, const WhisperHParams& h) {
    // Unlike Parakeet, Whisper's bin count is a fixed constant, not derived from the header.
    checkFilters(reader, h.nMels, kWhisperFilterBins);
    // Special tokens that the file does not list are added by the loader up to n_vocab.
    checkVocabulary(reader, 0, h.nVocab);
}

// {384, 80, 1, 1} becomes "[384, 80, 1, 1]".
std::string shapeText(const std::array<std::int64_t, 4>& ne) {
    std::string text = "[";
    for (std::size_t i = 0; i < ne.size(); ++i)
        text += (i ? ", " : "") + std::to_string(ne[i]);
    return text + "]";
}

// The tensor records up to the end of the file: each expected tensor exactly once, with its
// shape, a type of the size the loader allocates, and all of its data.
void checkTensors(Reader& reader, const std::vector<TensorSpec>& layout) {
    // Maps each expected name to its position in the layout, so a record is matched by name
    // whatever its order in the file.
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < layout.size(); ++i)
        index.emplace(layout[i].name, i);
    std::vector<bool> seen(layout.size(), false);
    std::size_t seenCount = 0;

    // Runs to the exact end of the file. Trailing bytes must parse as another expected tensor, or
    // they are rejected as unknown or cut short.
    while (!reader.atEnd()) {
        const auto dims = reader.i32("a tensor header");
        const auto nameLength = reader.i32("a tensor header");
        const auto storedType = reader.i32("a tensor header");
        if (dims < 1 || dims > 4)
            throw Invalid{"a tensor of " + std::to_string(dims) + " dimensions"};
        if (nameLength < 1 || nameLength > kMaxTensorNameBytes)
            throw Invalid{"a tensor name of " + std::to_string(nameLength) + " bytes"};
        // The range is checked before ggml_blck_size is called, so no out-of-range value reaches
        // ggml. Types with a block size of 0 are reported as unknown.
        if (storedType < 0 || storedType >= GGML_TYPE_COUNT ||
            ggml_blck_size(ggml_type(storedType)) == 0)
            throw Invalid{"a tensor of unknown type " + std::to_string(storedType)};
        // Extents past `dims` stay 1, so the comparison with spec.ne always covers four extents.
        std::array<std::int64_t, 4> ne{1, 1, 1, 1};
        for (std::int32_t i = 0; i < dims; ++i)
            ne[std::size_t(i)] = reader.i32("a tensor header");
        const std::string name = reader.bytes(nameLength, "a tensor name");

        const auto found = index.find(name);
        if (found == index.end())
            throw Invalid{"an unknown tensor \"" + name + "\""};
        const TensorSpec& spec = layout[found->second];
        if (seen[found->second])
            throw Invalid{"the tensor \"" + name + "\" twice"};
        if (ne != spec.ne)
            throw Invalid{"the tensor \"" + name + "\" shaped " + shapeText(ne) + ", expected " +
                          shapeText(spec.ne)};
        // The loader reads the tensor as its own type and only checks that the stored type
        // has the same size.
        const auto storedBytes = std::size_t(spec.elementCount()) *
                                 ggml_type_size(ggml_type(storedType)) /
                                 std::size_t(ggml_blck_size(spec.type));
        if (storedBytes != spec.byteCount())
            throw Invalid{"the tensor \"" + name + "\" stored as " +
                          ggml_type_name(ggml_type(storedType)) + ", expected " +
                          ggml_type_name(spec.type)};
        // Uses the spec's byte count, which the check above has just made equal to storedBytes.
        reader.skip(qint64(spec.byteCount()), "the weights");
        seen[found->second] = true;
        ++seenCount;
    }
    // Reached at the end of the file, so any expected tensor that never appeared counts as
    // truncation, for example "3 of 120 tensors are missing".
    if (seenCount != layout.size())
        throw Truncated{std::to_string(layout.size() - seenCount) + " of " +
                        std::to_string(layout.size()) + " tensors are missing"};
}

template <typename HParams>
void checkBody(Reader& reader, const HParams& hparams) {
    // Chosen at compile time; any HParams other than ParakeetHParams takes the Whisper preamble.
    if constexpr (std::is_same_v<HParams, ParakeetHParams>)
        checkParakeetPreamble(reader, hparams);
    else
        checkWhisperPreamble(reader, hparams);
    checkTensors(reader, tensorLayout(hparams));
}

// Whether the header at the reader's position reads as a plausible header of `family`.
bool looksLike(Reader& reader, ModelFamily family) {
    // Only Truncated is caught: a file too short for the other header simply does not look like
    // it.
    try {
        if (family == ModelFamily::parakeet)
            return !implausibility(readHParams<ParakeetHParams>(reader));
        return !implausibility(readHParams<WhisperHParams>(reader));
    } catch (const Truncated&) {
        return false;
    }
}

template <typename HParams>
void checkFile(Reader& reader, ModelFamily other) {
    // Remembered so the same bytes can be reread as the other family's header.
    const qint64 headerStart = reader.position();
    const auto hparams = readHParams<HParams>(reader);
    // The other family is tried only when this family's header fails, so a header plausible for
    // both is read as the requested family.
    if (const auto problem = implausibility(hparams)) {
        reader.seek(headerStart);
        if (looksLike(reader, other))
            throw WrongFamily{other};
        throw Invalid{*problem};
    }
    checkBody(reader, hparams);
}

} // namespace

// Symbolic links are followed. ENOENT means the file is missing; any other failure, including a
// file that is not a regular file, means unreadable, described from the errno.
durable::UniqueFd openModelFile(const QString& path, struct stat* info) {
    const QString fileName = QFileInfo(path).fileName();
    int error = 0;
    durable::UniqueFd fd = durable::openRegularForReading(path, /*followLinks=*/true, info, &error);
    if (error == ENOENT)
        throw ModelFileError(ModelFileError::Kind::missing,
                             QStringLiteral("The model file %1 is missing. Download the model "
                                            "again.")
                                 .arg(fileName));
    if (!fd.valid())
        throw ModelFileError(ModelFileError::Kind::unreadable,
                             QStringLiteral("The model file %1 cannot be read: %2")
                                 .arg(fileName, durable::describeErrno(error)));
    return fd;
}

void validateModelFile(const QString& path, ModelFamily family) {
    const QString fileName = QFileInfo(path).fileName();
    const QString familyText = QString::fromLatin1(familyName(family));
    struct stat info {};
    QFile file;
    // release() hands the descriptor to QFile, which closes it itself because of AutoCloseHandle.
    if (!file.open(openModelFile(path, &info).release(), QIODevice::ReadOnly,
                   QFileDevice::AutoCloseHandle))
        throw ModelFileError(ModelFileError::Kind::unreadable,
                             QStringLiteral("The model file %1 cannot be read: %2")
                                 .arg(fileName, file.errorString()));
    const ModelFamily other =
        family == ModelFamily::parakeet ? ModelFamily::whisper : ModelFamily::parakeet;
    Reader reader(file);
    try {
        // A wrong magic value is reported as invalid, never as the other family.
        if (reader.u32("the header") != kFileMagic)
            throw Invalid{"no ggml header"};
        if (family == ModelFamily::parakeet)
            checkFile<ParakeetHParams>(reader, other);
        else
            checkFile<WhisperHParams>(reader, other);
    } catch (const Truncated& truncated) {
        // The technical detail goes only to the log; the user is told to download again.
        qCWarning(lcRecognizer) << "Model file" << fileName
                                << "is cut short:" << truncated.detail.c_str();
        throw ModelFileError(ModelFileError::Kind::truncated,
                             QStringLiteral("The model file %1 is incomplete. Download the model "
                                            "again.")
                                 .arg(fileName));
    } catch (const Invalid& invalid) {
        qCWarning(lcRecognizer) << "Model file" << fileName << "is not a usable"
                                << familyName(family) << "model:" << invalid.detail.c_str();
        throw ModelFileError(
            ModelFileError::Kind::invalid,
            QStringLiteral("The model file %1 is not a usable %2 model (%3).")
                .arg(fileName, familyText, QString::fromStdString(invalid.detail)));
    } catch (const WrongFamily& wrong) {
        // Not logged, unlike the other two cases; the message names both families.
        throw ModelFileError(
            ModelFileError::Kind::wrongFamily,
            QStringLiteral("The model file %1 is a %2 model, not a %3 model.")
                .arg(fileName, QString::fromLatin1(familyName(wrong.found)), familyText));
    }
}

} // namespace parlino
