#include "TestModelWriter.h"

#include "speech/models/GgmlLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace parlino::testmodels {

using namespace ggml_layout;

namespace {

// The Parakeet vocabulary; "\u2581" is SentencePiece's word-start mark.
const std::vector<std::string> kParakeetTokens = {
    "<unk>",   "<s>",     "</s>",    "\u2581hello", "\u2581world",
    "\u2581a", "\u2581b", "\u2581c", "\u2581d",     "\u2581e"};
constexpr std::int32_t kParakeetWordToken = 3;
// Index of duration 1 among the durations {0, 1}.
constexpr std::int32_t kParakeetOneFrameDuration = 1;
// Far above any logit that the scaled random weights can produce.
constexpr float kPreferredBias = 30.0f;

class ModelWriter {
public:
    ModelWriter(const std::string& path, std::uint32_t seed)
        : m_out(path, std::ios::binary | std::ios::trunc)
        , m_random(seed) {
        if (!m_out)
            throw std::runtime_error("cannot write " + path);
    }

    void i32(std::int32_t value) { raw(&value, sizeof value); }
    void u32(std::uint32_t value) { raw(&value, sizeof value); }
    void floats(const std::vector<float>& values) {
        raw(values.data(), values.size() * sizeof(float));
    }
    void token(const std::string& text) {
        i32(std::int32_t(text.size()));
        raw(text.data(), text.size());
    }

    std::vector<float> normal(std::size_t count, float scale) {
        std::normal_distribution<float> distribution(0.0f, 1.0f);
        std::vector<float> values(count);
        for (float& value : values)
            value = distribution(m_random) * scale;
        return values;
    }

    // A tensor record: dimensions, name and type, then its data (f32, f16 or i32).
    void tensor(const TensorSpec& spec, const std::vector<float>& values) {
        int dims = 4;
        while (dims > 1 && spec.ne[std::size_t(dims - 1)] == 1)
            --dims;
        i32(dims);
        i32(std::int32_t(spec.name.size()));
        i32(spec.type);
        for (int i = 0; i < dims; ++i)
            i32(std::int32_t(spec.ne[std::size_t(i)]));
        raw(spec.name.data(), spec.name.size());
        if (spec.type == GGML_TYPE_I32) {
            for (float value : values)
                i32(std::int32_t(value));
        } else if (spec.type == GGML_TYPE_F32) {
            floats(values);
        } else if (spec.type == GGML_TYPE_F16) {
            std::vector<ggml_fp16_t> halves(values.size());
            ggml_fp32_to_fp16_row(values.data(), halves.data(), std::int64_t(values.size()));
            raw(halves.data(), halves.size() * sizeof(ggml_fp16_t));
        } else {
            throw std::logic_error("the test models are written in f32 and f16 only");
        }
    }

    void finish() {
        m_out.flush();
        if (!m_out)
            throw std::runtime_error("write failed");
    }

private:
    void raw(const void* data, std::size_t size) {
        m_out.write(static_cast<const char*>(data), std::streamsize(size));
    }

    std::ofstream m_out;
    std::mt19937 m_random;
};

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Weights that keep activations finite: normal with variance 1/fan-in; normalisation scales 1,
// shifts 0, batch-norm statistics neutral.
std::vector<float> weightsFor(ModelWriter& writer, const TensorSpec& spec) {
    const auto count = std::size_t(spec.elementCount());
    const bool normalisation = contains(spec.name, "norm") || contains(spec.name, "_ln.") ||
                               contains(spec.name, "ln_post") ||
                               spec.name.starts_with("decoder.ln");
    if (endsWith(spec.name, "num_batches_tracked") || endsWith(spec.name, "running_mean"))
        return std::vector<float>(count, 0.0f);
    if (endsWith(spec.name, "running_var"))
        return std::vector<float>(count, 1.0f);
    if (normalisation)
        return std::vector<float>(count, endsWith(spec.name, ".weight") ? 1.0f : 0.0f);
    if (endsWith(spec.name, "positional_embedding") ||
        spec.name == "decoder.token_embedding.weight")
        return writer.normal(count, 0.1f);
    return writer.normal(count, 1.0f / std::sqrt(float(spec.ne[0])));
}

std::vector<float> hannWindow(int size) {
    std::vector<float> window(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        window[std::size_t(i)] =
            0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * i / size);
    return window;
}

std::vector<float> absolute(std::vector<float> values) {
    for (float& value : values)
        value = std::fabs(value);
    return values;
}

// The tiny Whisper model follows a script: its decoder blocks add nothing to the residual
// stream but a trace of the encoder's output, so the logits at text position k are, all but that
// trace, LN(token embedding + positional embedding) times the token embeddings. Each position's
// embedding points, much more strongly than any token's, along one orthogonal direction, and
// exactly one token embedding points along it: the token that the script puts at that position.
// After the three prompt tokens (start, language, task) that is "<|0.00|> hello world <|1.00|>" and
// then the end of text, which whisper.cpp turns into one segment per second of audio.
constexpr int kWhisperTextTokens = 50257;
constexpr int kWhisperSpaceToken = 220;
constexpr int kWhisperHelloToken = 1001;
constexpr int kWhisperWorldToken = 2003;
// Ids of the special tokens in a multilingual vocabulary of 51865 (99 languages).
constexpr int kWhisperEndOfText = 50257;
constexpr int kWhisperFirstTimestamp = 50364;
// Timestamps advance in 20 ms steps: <|1.00|>.
constexpr int kWhisperOneSecond = kWhisperFirstTimestamp + 50;
constexpr std::size_t kWhisperPromptLength = 3;
constexpr float kTokenScale = 5.0f;
constexpr float kPositionScale = 50.0f;
constexpr float kCrossAttentionTrace = 0.02f;

struct ScriptStep {
    std::size_t token;
    int direction;
};

// The spoken tokens in order, then the end of text, which also fills every other position.
std::vector<ScriptStep> whisperScript() {
    return {{kWhisperFirstTimestamp, 1},
            {kWhisperHelloToken, 2},
            {kWhisperWorldToken, 3},
            {kWhisperOneSecond, 4},
            {kWhisperEndOfText, 5}};
}

int scriptDirectionAt(const std::vector<ScriptStep>& script, std::size_t position) {
    // The logits at the last prompt position choose the first spoken token.
    if (position + 1 < kWhisperPromptLength)
        return script.back().direction;
    const std::size_t step = position + 1 - kWhisperPromptLength;
    return step < script.size() ? script[step].direction : script.back().direction;
}

// Row `row` of the 64 x 64 Sylvester-Hadamard matrix, scaled to length `scale`: rows other than
// the first have zero mean (layer normalisation keeps them) and are mutually orthogonal.
std::vector<float> hadamardRow(int row, float scale) {
    constexpr int kWidth = 64;
    std::vector<float> values(kWidth);
    for (int column = 0; column < kWidth; ++column) {
        const bool negative = __builtin_popcount(unsigned(row & column)) % 2;
        values[std::size_t(column)] = (negative ? -scale : scale) / 8.0f;
    }
    return values;
}

void setRow(std::vector<float>& matrix, std::size_t width, std::size_t row,
            const std::vector<float>& values) {
    std::copy(values.begin(), values.end(), matrix.begin() + std::ptrdiff_t(row * width));
}

// The projections that write into the decoder's residual stream.
bool isDecoderBlockOutput(const std::string& name) {
    return name.starts_with("decoder.blocks.") &&
           (contains(name, "attn.out.") || contains(name, ".mlp.2."));
}

void writeHeader(ModelWriter& writer, const auto& hparams) {
    writer.u32(kFileMagic);
    for (std::int32_t field : hparams.toFields())
        writer.i32(field);
}

} // namespace

void writeParakeet(const std::string& path, std::uint32_t seed) {
    const ParakeetHParams h{.nVocab = std::int32_t(kParakeetTokens.size()),
                            .nAudioCtx = 3200,
                            .nAudioState = 8,
                            .nAudioHead = 2,
                            .nAudioLayer = 1,
                            .nMels = 16,
                            .ftype = GGML_FTYPE_ALL_F32,
                            .nFft = 64,
                            .subsamplingFactor = 8,
                            .nSubsamplingChannels = 4,
                            .nConvKernel = 3,
                            .nPredDim = 8,
                            .nPredLayers = 1,
                            .nTdtDurations = 2,
                            .nMaxTokens = 5};
    if (const auto problem = implausibility(h))
        throw std::logic_error("test Parakeet header: " + *problem);

    ModelWriter writer(path, seed);
    writeHeader(writer, h);
    const int bins = h.nFft / 2 + 1;
    writer.i32(h.nMels);
    writer.i32(bins);
    writer.floats(absolute(writer.normal(std::size_t(h.nMels * bins), 1.0f)));
    writer.i32(h.nFft);
    writer.floats(hannWindow(h.nFft));
    for (std::uint32_t duration = 0; duration < std::uint32_t(h.nTdtDurations); ++duration)
        writer.u32(duration);
    writer.i32(h.nVocab);
    for (const std::string& token : kParakeetTokens)
        writer.token(token);

    for (const TensorSpec& spec : tensorLayout(h)) {
        std::vector<float> values = weightsFor(writer, spec);
        if (spec.name == "joint.joint_net.2.bias") {
            // Logits: the vocabulary, the blank token, then the durations.
            values.assign(values.size(), 0.0f);
            values[kParakeetWordToken] = kPreferredBias;
            values[std::size_t(h.nVocab + 1 + kParakeetOneFrameDuration)] = kPreferredBias;
        }
        writer.tensor(spec, values);
    }
    writer.finish();
}

void writeWhisper(const std::string& path, std::uint32_t seed) {
    const WhisperHParams h{.nVocab = 51865,
                           .nAudioCtx = 1500,
                           .nAudioState = 64,
                           .nAudioHead = 2,
                           .nAudioLayer = 1,
                           .nTextCtx = 448,
                           .nTextState = 64,
                           .nTextHead = 2,
                           .nTextLayer = 1,
                           .nMels = 80,
                           .ftype = GGML_FTYPE_MOSTLY_F16};
    if (const auto problem = implausibility(h))
        throw std::logic_error("test Whisper header: " + *problem);
    const std::size_t width = std::size_t(h.nTextState);
    const auto script = whisperScript();

    ModelWriter writer(path, seed);
    writeHeader(writer, h);
    writer.i32(h.nMels);
    writer.i32(kWhisperFilterBins);
    writer.floats(absolute(writer.normal(std::size_t(h.nMels * kWhisperFilterBins), 0.01f)));
    // The byte-pair tokens; the loader appends the special tokens itself.
    writer.i32(kWhisperTextTokens);
    for (int i = 0; i < kWhisperTextTokens; ++i) {
        if (i == kWhisperSpaceToken)
            writer.token(" ");
        else if (i == kWhisperHelloToken)
            writer.token(" hello");
        else if (i == kWhisperWorldToken)
            writer.token(" world");
        else
            writer.token((i % 2 ? " w" : "s") + std::to_string(i));
    }
    for (const TensorSpec& spec : tensorLayout(h)) {
        std::vector<float> values = weightsFor(writer, spec);
        if (spec.name == "decoder.token_embedding.weight") {
            for (const ScriptStep& step : script)
                setRow(values, width, step.token, hadamardRow(step.direction, kTokenScale));
        } else if (spec.name == "decoder.positional_embedding") {
            for (std::size_t position = 0; position < std::size_t(h.nTextCtx); ++position)
                setRow(values, width, position,
                       hadamardRow(scriptDirectionAt(script, position), kPositionScale));
        } else if (endsWith(spec.name, "cross_attn.out.weight")) {
            // A trace of what the encoder heard, far too small to change a token of the script:
            // the probabilities follow the audio, so a test can tell two encoder outputs apart.
            for (float& value : values)
                value *= kCrossAttentionTrace;
        } else if (isDecoderBlockOutput(spec.name)) {
            values.assign(values.size(), 0.0f);
        }
        writer.tensor(spec, values);
    }
    writer.finish();
}

} // namespace parlino::testmodels
