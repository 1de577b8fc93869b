#pragma once

#include <ggml.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The ggml model layouts that whisper.cpp loads: the header fields of each model family, in file
// order, and the tensor table its loader expects for given dimensions. The validator checks files
// against this description and the test-model generator writes files from it, so both follow the
// loader in one place.
namespace parlino::ggml_layout {

// "ggml" as the little-endian uint32 that opens every model file.
inline constexpr std::uint32_t kFileMagic = 0x67676d6c;

enum class ModelFamily { parakeet, whisper };

// "Parakeet" or "Whisper", for messages.
const char* familyName(ModelFamily family);

// The Parakeet TDT header: fifteen int32 values after the magic, in this order.
struct ParakeetHParams {
    std::int32_t nVocab = 0;
    std::int32_t nAudioCtx = 0;
    std::int32_t nAudioState = 0;
    std::int32_t nAudioHead = 0;
    std::int32_t nAudioLayer = 0;
    std::int32_t nMels = 0;
    std::int32_t ftype = 0;
    std::int32_t nFft = 0;
    std::int32_t subsamplingFactor = 0;
    std::int32_t nSubsamplingChannels = 0;
    std::int32_t nConvKernel = 0;
    std::int32_t nPredDim = 0;
    std::int32_t nPredLayers = 0;
    std::int32_t nTdtDurations = 0;
    std::int32_t nMaxTokens = 0;

    static constexpr std::size_t kFieldCount = 15;
    std::array<std::int32_t, kFieldCount> toFields() const;
    static ParakeetHParams fromFields(const std::array<std::int32_t, kFieldCount>& fields);
};

// The Whisper header: eleven int32 values after the magic, in this order.
struct WhisperHParams {
    std::int32_t nVocab = 0;
    std::int32_t nAudioCtx = 0;
    std::int32_t nAudioState = 0;
    std::int32_t nAudioHead = 0;
    std::int32_t nAudioLayer = 0;
    std::int32_t nTextCtx = 0;
    std::int32_t nTextState = 0;
    std::int32_t nTextHead = 0;
    std::int32_t nTextLayer = 0;
    std::int32_t nMels = 0;
    std::int32_t ftype = 0;

    static constexpr std::size_t kFieldCount = 11;
    std::array<std::int32_t, kFieldCount> toFields() const;
    static WhisperHParams fromFields(const std::array<std::int32_t, kFieldCount>& fields);
};

// The type of the large weight matrices for a header's `ftype` (its quantisation version, the
// thousands, stripped). Empty for a value no loader of ours accepts; unlike ggml's own mapping
// this never aborts.
std::optional<ggml_type> weightTypeForFtype(std::int32_t ftype);

// Whisper's fixed audio front end: the mel filter bank covers 201 bins (400-sample FFT).
inline constexpr std::int32_t kWhisperFilterBins = 201;

// Why a header is not one a loader can use safely (dimensions out of range, inconsistent or not
// divisible as the graphs need), or empty when it is plausible.
std::optional<std::string> implausibility(const ParakeetHParams& hparams);
std::optional<std::string> implausibility(const WhisperHParams& hparams);

// One entry of the tensor table: its name, its extent per dimension (ggml order, innermost
// first, padded with 1) and the type the loader allocates it with.
struct TensorSpec {
    std::string name;
    std::array<std::int64_t, 4> ne{1, 1, 1, 1};
    ggml_type type = GGML_TYPE_F32;

    std::int64_t elementCount() const { return ne[0] * ne[1] * ne[2] * ne[3]; }
    // Bytes of the tensor's data in the file.
    std::size_t byteCount() const;
};

// The tensors the loader creates for a plausible header, in the order the converters write them.
std::vector<TensorSpec> tensorLayout(const ParakeetHParams& hparams);
std::vector<TensorSpec> tensorLayout(const WhisperHParams& hparams);

} // namespace parlino::ggml_layout
