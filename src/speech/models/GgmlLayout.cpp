/*
 * Describes two ggml model-file families in a form that can be checked. It packs each header into
 * an int32 array and back, maps the header's ftype to the type of the weight matrices, and rejects
 * headers whose fields fall outside fixed bounds or do not divide as the tensor shapes need. It
 * also lists every tensor with its name, shape and type. LayoutBuilder collects TensorSpec entries
 * in call order, and that order becomes the table's order. tensorLayout dereferences the ftype
 * mapping without checking it, so it needs a header that implausibility has already accepted.
 */
#include "speech/models/GgmlLayout.h"

#include <cstdio>

namespace parlino::ggml_layout {

namespace {

// ggml's quantisation version is stored in the thousands of `ftype`.
constexpr std::int32_t kQuantVersionFactor = GGML_QNT_VERSION_FACTOR;

// Inclusive at both ends, so inRange(x, 1, 64) accepts both 1 and 64.
bool inRange(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value >= low && value <= high;
}

// Clearing the lowest set bit leaves zero only for powers of two: 512 & 511 is 0, while 400 & 399
// is 384. Zero and negative values fail the first test.
bool isPowerOfTwo(std::int32_t value) {
    return value > 0 && (value & (value - 1)) == 0;
}

// Formats the field and its rejected value for an implausibility message, such as "n_fft = 400".
std::string describe(const char* field, std::int32_t value) {
    return std::string(field) + " = " + std::to_string(value);
}

// Quantised weight matrices are stored in blocks along their first dimension.
bool fitsBlocks(std::int64_t extent, ggml_type type) {
    // ggml_blck_size is 1 for unquantised types, so those always fit. With a block size of 32, an
    // extent of 1024 fits and 1000 does not.
    return extent % ggml_blck_size(type) == 0;
}

// Appends the tensors the loaders create with a "%d" layer index in their names.
class LayoutBuilder {
public:
    // Omitted dimensions default to 1, matching TensorSpec's padding of unused trailing
    // dimensions.
    void add(const std::string& name, ggml_type type, std::int64_t ne0, std::int64_t ne1 = 1,
             std::int64_t ne2 = 1, std::int64_t ne3 = 1) {
        m_tensors.push_back(TensorSpec{name, {ne0, ne1, ne2, ne3}, type});
    }
    // Moves the table out; each layout function calls it once, as its return value.
    std::vector<TensorSpec> take() { return std::move(m_tensors); }

private:
    std::vector<TensorSpec> m_tensors;
};

// The pattern must hold exactly one %d for the int. snprintf cuts any name longer than 127
// characters.
std::string layerName(const char* pattern, int layer) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, layer);
    return buffer;
}

} // namespace

// Any value other than parakeet yields "Whisper".
const char* familyName(ModelFamily family) {
    return family == ModelFamily::parakeet ? "Parakeet" : "Whisper";
}

// Field positions follow the header's file order and must mirror fromFields, which reads the same
// indices back.
std::array<std::int32_t, ParakeetHParams::kFieldCount> ParakeetHParams::toFields() const {
    return {nVocab,      nAudioCtx, nAudioState, nAudioHead,        nAudioLayer,
            nMels,       ftype,     nFft,        subsamplingFactor, nSubsamplingChannels,
            nConvKernel, nPredDim,  nPredLayers, nTdtDurations,     nMaxTokens};
}

// Aggregate initialisation is positional, so f[i] lands in the i-th declared member; reordering
// the struct's members would shift every field.
ParakeetHParams ParakeetHParams::fromFields(const std::array<std::int32_t, kFieldCount>& f) {
    return ParakeetHParams{f[0], f[1], f[2],  f[3],  f[4],  f[5],  f[6], f[7],
                           f[8], f[9], f[10], f[11], f[12], f[13], f[14]};
}

std::array<std::int32_t, WhisperHParams::kFieldCount> WhisperHParams::toFields() const {
    return {nVocab,     nAudioCtx, nAudioState, nAudioHead, nAudioLayer, nTextCtx,
            nTextState, nTextHead, nTextLayer,  nMels,      ftype};
}

WhisperHParams WhisperHParams::fromFields(const std::array<std::int32_t, kFieldCount>& f) {
    return WhisperHParams{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]};
}

// The sign test comes first because C++ keeps the dividend's sign. A negative multiple of the
// factor leaves remainder 0 and would otherwise select the all-f32 case.
std::optional<ggml_type> weightTypeForFtype(std::int32_t ftype) {
    if (ftype < 0)
        return std::nullopt;
    // Stripping the quantisation version keeps only the format code, so one format maps to one
    // type whatever its version.
    switch (ftype % kQuantVersionFactor) {
    case GGML_FTYPE_ALL_F32:
        return GGML_TYPE_F32;
    case GGML_FTYPE_MOSTLY_F16:
        return GGML_TYPE_F16;
    case GGML_FTYPE_MOSTLY_Q4_0:
        return GGML_TYPE_Q4_0;
    case GGML_FTYPE_MOSTLY_Q4_1:
        return GGML_TYPE_Q4_1;
    case GGML_FTYPE_MOSTLY_Q5_0:
        return GGML_TYPE_Q5_0;
    case GGML_FTYPE_MOSTLY_Q5_1:
        return GGML_TYPE_Q5_1;
    case GGML_FTYPE_MOSTLY_Q8_0:
        return GGML_TYPE_Q8_0;
    case GGML_FTYPE_MOSTLY_Q2_K:
        return GGML_TYPE_Q2_K;
    case GGML_FTYPE_MOSTLY_Q3_K:
        return GGML_TYPE_Q3_K;
    case GGML_FTYPE_MOSTLY_Q4_K:
        return GGML_TYPE_Q4_K;
    case GGML_FTYPE_MOSTLY_Q5_K:
        return GGML_TYPE_Q5_K;
    case GGML_FTYPE_MOSTLY_Q6_K:
        return GGML_TYPE_Q6_K;
    default:
        return std::nullopt;
    }
}

// The bounds are generous around every published model of the family; they exist so that a
// damaged or foreign header cannot make the loader allocate without limit, overrun its tensor
// budget or build a graph whose shapes do not fit (ggml aborts the process on those).
std::optional<std::string> implausibility(const ParakeetHParams& h) {
    // Checks run in a fixed order and return at the first failure, so a message names one field.
    // Later tests rely on earlier ones; for example, the head check divides only by a count
    // already known to be at least 1.
    if (!inRange(h.nVocab, 1, 16384))
        return describe("n_vocab", h.nVocab);
    if (!inRange(h.nAudioCtx, 1, 10000))
        return describe("n_audio_ctx", h.nAudioCtx);
    if (!inRange(h.nAudioState, 1, 4096))
        return describe("n_audio_state", h.nAudioState);
    if (!inRange(h.nAudioHead, 1, 64) || h.nAudioState % h.nAudioHead != 0)
        return describe("n_audio_head", h.nAudioHead);
    if (!inRange(h.nAudioLayer, 1, 64))
        return describe("n_audio_layer", h.nAudioLayer);
    const auto weightType = weightTypeForFtype(h.ftype);
    if (!weightType)
        return describe("ftype", h.ftype);
    // n_fft must be a power of two from 16 to 4096: 512 passes, 400 fails.
    if (!isPowerOfTwo(h.nFft) || !inRange(h.nFft, 16, 4096))
        return describe("n_fft", h.nFft);
    // The encoder's front end halves the mel axis exactly three times.
    if (h.subsamplingFactor != 8)
        return describe("subsampling_factor", h.subsamplingFactor);
    // With the factor fixed at 8, 80 and 128 mels pass, while 100 leaves remainder 4 and fails.
    if (!inRange(h.nMels, 8, 256) || h.nMels % h.subsamplingFactor != 0)
        return describe("n_mels", h.nMels);
    if (!inRange(h.nSubsamplingChannels, 1, 1024))
        return describe("n_subsampling_channels", h.nSubsamplingChannels);
    // The kernel width must be odd: 9 passes, 8 fails.
    if (!inRange(h.nConvKernel, 1, 63) || h.nConvKernel % 2 == 0)
        return describe("n_conv_kernel", h.nConvKernel);
    if (!inRange(h.nPredDim, 1, 4096))
        return describe("n_pred_dim", h.nPredDim);
    // The loader budgets tensor slots for at most two prediction layers.
    if (!inRange(h.nPredLayers, 1, 2))
        return describe("n_pred_layers", h.nPredLayers);
    if (!inRange(h.nTdtDurations, 1, 32))
        return describe("n_tdt_durations", h.nTdtDurations);
    if (!inRange(h.nMaxTokens, 1, 100))
        return describe("n_max_tokens", h.nMaxTokens);
    // Input width of the pre-encode projection: 128 mels / 8 = 16, times 256 channels, gives 4096.
    // The int64 keeps the product exact.
    const std::int64_t preEncodeFeatures =
        std::int64_t(h.nMels / h.subsamplingFactor) * h.nSubsamplingChannels;
    // Only these two extents are tested for whole blocks. Prediction and joint matrices fall back
    // to f32 when their width does not fit, and every other quantised encoder matrix has s or 4 *
    // s as its first dimension.
    if (!fitsBlocks(h.nAudioState, *weightType) || !fitsBlocks(preEncodeFeatures, *weightType))
        return "dimensions not divisible into the quantisation blocks of " +
               describe("ftype", h.ftype);
    return std::nullopt;
}

std::optional<std::string> implausibility(const WhisperHParams& h) {
    // Whisper's special tokens sit at fixed ids; 51864 is the English-only vocabulary, 51866 the
    // largest multilingual one (one token per language whisper.cpp knows).
    if (!inRange(h.nVocab, 51864, 51866))
        return describe("n_vocab", h.nVocab);
    // The audio and text context lengths must equal fixed values rather than fall within a range.
    if (h.nAudioCtx != 1500)
        return describe("n_audio_ctx", h.nAudioCtx);
    if (h.nTextCtx != 448)
        return describe("n_text_ctx", h.nTextCtx);
    if (!inRange(h.nAudioState, 1, 4096))
        return describe("n_audio_state", h.nAudioState);
    // The text state must equal the audio state because tensorLayout builds both encoder and
    // decoder tensors from the one width s.
    if (h.nTextState != h.nAudioState)
        return describe("n_text_state", h.nTextState);
    if (!inRange(h.nAudioHead, 1, 64) || h.nAudioState % h.nAudioHead != 0)
        return describe("n_audio_head", h.nAudioHead);
    if (!inRange(h.nTextHead, 1, 64) || h.nTextState % h.nTextHead != 0)
        return describe("n_text_head", h.nTextHead);
    if (!inRange(h.nAudioLayer, 1, 64))
        return describe("n_audio_layer", h.nAudioLayer);
    if (!inRange(h.nTextLayer, 1, 64))
        return describe("n_text_layer", h.nTextLayer);
    // Only 80 or 128 mel bands are accepted.
    if (h.nMels != 80 && h.nMels != 128)
        return describe("n_mels", h.nMels);
    const auto weightType = weightTypeForFtype(h.ftype);
    if (!weightType)
        return describe("ftype", h.ftype);
    // An all-f32 model keeps its convolutions in f32, which ggml's CPU convolution (f16 kernels
    // only) aborts on at the first encoding.
    if (*weightType == GGML_TYPE_F32)
        return "all weights in f32 (the encoder's convolutions need f16)";
    // Testing s alone suffices: every quantised matrix in the Whisper layout has s or 4 * s as its
    // first dimension, and 4 * s fits whenever s does.
    if (!fitsBlocks(h.nAudioState, *weightType))
        return "dimensions not divisible into the quantisation blocks of " +
               describe("ftype", h.ftype);
    return std::nullopt;
}

std::size_t TensorSpec::byteCount() const {
    // Data size is bytes per block, times blocks along the first dimension, times the other
    // extents. An f32 tensor of extent 1280 takes 4 * 1280 = 5120 bytes. The division assumes
    // ne[0] is a whole number of blocks.
    const auto blocks = ne[0] / ggml_blck_size(type);
    return ggml_type_size(type) * std::size_t(blocks) * std::size_t(ne[1] * ne[2] * ne[3]);
}

std::vector<TensorSpec> tensorLayout(const ParakeetHParams& h) {
    const ggml_type w = *weightTypeForFtype(h.ftype);
    const ggml_type f32 = GGML_TYPE_F32;
    const std::int64_t s = h.nAudioState;
    const std::int64_t c = h.nSubsamplingChannels;
    const std::int64_t p = h.nPredDim;
    const std::int64_t preEncodeFeatures = (h.nMels / h.subsamplingFactor) * c;
    // Prediction and joint matrices whose width does not fit the blocks stay in f32.
    const ggml_type predictionType = fitsBlocks(p, w) ? w : f32;

    LayoutBuilder t;
    t.add("encoder.pre_encode.out.weight", w, preEncodeFeatures, s);
    t.add("encoder.pre_encode.out.bias", f32, s);
    // Convolutions 3 and 6 are 1 × 1 with c inputs and c outputs; 0, 2 and 5 are 3 × 3 with one
    // input channel per output. Testing only the first character works because every name here is
    // a single character.
    for (const char* conv : {"0", "2", "3", "5", "6"}) {
        const bool pointwise = conv[0] == '3' || conv[0] == '6';
        const std::string prefix = std::string("encoder.pre_encode.conv.") + conv;
        if (pointwise)
            t.add(prefix + ".weight", f32, 1, 1, c, c);
        else
            t.add(prefix + ".weight", f32, 3, 3, 1, c);
        t.add(prefix + ".bias", f32, 1, 1, c, 1);
    }
    // Each encoder layer appends its tensors in the same fixed order, with i substituted for %d.
    for (int i = 0; i < h.nAudioLayer; ++i) {
        const auto name = [i](const char* pattern) { return layerName(pattern, i); };
        t.add(name("encoder.layers.%d.norm_feed_forward1.weight"), f32, s);
        t.add(name("encoder.layers.%d.norm_feed_forward1.bias"), f32, s);
        t.add(name("encoder.layers.%d.feed_forward1.linear1.weight"), w, s, 4 * s);
        t.add(name("encoder.layers.%d.feed_forward1.linear2.weight"), w, 4 * s, s);
        t.add(name("encoder.layers.%d.norm_conv.weight"), f32, s);
        t.add(name("encoder.layers.%d.norm_conv.bias"), f32, s);
        t.add(name("encoder.layers.%d.conv.pointwise_conv1.weight"), w, s, 2 * s);
        t.add(name("encoder.layers.%d.conv.depthwise_conv.weight"), f32, h.nConvKernel, s);
        t.add(name("encoder.layers.%d.conv.batch_norm.weight"), f32, s);
        t.add(name("encoder.layers.%d.conv.batch_norm.bias"), f32, s);
        t.add(name("encoder.layers.%d.conv.batch_norm.running_mean"), f32, s);
        t.add(name("encoder.layers.%d.conv.batch_norm.running_var"), f32, s);
        // A one-element int32 value, the only tensor of a non-float type in either layout.
        t.add(name("encoder.layers.%d.conv.batch_norm.num_batches_tracked"), GGML_TYPE_I32, 1);
        t.add(name("encoder.layers.%d.conv.pointwise_conv2.weight"), w, s, s);
        t.add(name("encoder.layers.%d.norm_self_att.weight"), f32, s);
        t.add(name("encoder.layers.%d.norm_self_att.bias"), f32, s);
        // The positional biases split s into nAudioHead rows of s / nAudioHead each, which is
        // exact because implausibility requires s to divide evenly.
        t.add(name("encoder.layers.%d.self_attn.pos_bias_u"), f32, s / h.nAudioHead, h.nAudioHead);
        t.add(name("encoder.layers.%d.self_attn.pos_bias_v"), f32, s / h.nAudioHead, h.nAudioHead);
        for (const char* projection :
             {"linear_q", "linear_k", "linear_v", "linear_out", "linear_pos"}) {
            t.add(name("encoder.layers.%d.self_attn.") + projection + ".weight", w, s, s);
        }
        t.add(name("encoder.layers.%d.norm_feed_forward2.weight"), f32, s);
        t.add(name("encoder.layers.%d.norm_feed_forward2.bias"), f32, s);
        t.add(name("encoder.layers.%d.feed_forward2.linear1.weight"), w, s, 4 * s);
        t.add(name("encoder.layers.%d.feed_forward2.linear2.weight"), w, 4 * s, s);
        t.add(name("encoder.layers.%d.norm_out.weight"), f32, s);
        t.add(name("encoder.layers.%d.norm_out.bias"), f32, s);
    }
    // The embedding has one row more than the vocabulary: the blank token.
    t.add("decoder.prediction.embed.weight", predictionType, p, h.nVocab + 1);
    // Runs at most twice, the bound implausibility sets for nPredLayers.
    for (int i = 0; i < h.nPredLayers; ++i) {
        t.add(layerName("decoder.prediction.dec_rnn.lstm.weight_ih_l%d", i), predictionType, p,
              4 * p);
        t.add(layerName("decoder.prediction.dec_rnn.lstm.weight_hh_l%d", i), predictionType, p,
              4 * p);
        // One combined bias per layer, of width 4 * p like the two weight matrices.
        t.add(layerName("decoder.prediction.dec_rnn.lstm.bias_h_l%d", i), f32, 4 * p);
    }
    // The joint's output: the vocabulary, the blank token and one logit per duration.
    const std::int64_t jointOutputs = std::int64_t(h.nVocab) + h.nTdtDurations + 1;
    t.add("joint.pred.weight", predictionType, p, p);
    t.add("joint.pred.bias", f32, p);
    // Unlike the other joint matrices this one always uses w: its first dimension is s, which
    // implausibility has checked against the blocks.
    t.add("joint.enc.weight", w, s, p);
    t.add("joint.enc.bias", f32, p);
    // With a vocabulary of 8192 and 5 durations, the joint emits 8192 + 5 + 1 = 8198 logits.
    t.add("joint.joint_net.2.weight", predictionType, p, jointOutputs);
    t.add("joint.joint_net.2.bias", f32, jointOutputs);
    return t.take();
}

namespace {

// Appends one attention sub-block: a layer norm, then the query, key, value and output
// projections, of which only key has no bias. The attention argument sets the prefix, giving names
// like decoder.blocks.0.cross_attn.query.weight.
void addWhisperBlock(LayoutBuilder& t, const std::string& prefix, const char* attention,
                     std::int64_t s, ggml_type w) {
    const ggml_type f32 = GGML_TYPE_F32;
    const std::string a = prefix + attention;
    t.add(a + "_ln.weight", f32, s);
    t.add(a + "_ln.bias", f32, s);
    t.add(a + ".query.weight", w, s, s);
    t.add(a + ".query.bias", f32, s);
    t.add(a + ".key.weight", w, s, s);
    t.add(a + ".value.weight", w, s, s);
    t.add(a + ".value.bias", f32, s);
    t.add(a + ".out.weight", w, s, s);
    t.add(a + ".out.bias", f32, s);
}

// Appends the feed-forward sub-block, whose hidden width is 4 * s.
void addWhisperMlp(LayoutBuilder& t, const std::string& prefix, std::int64_t s, ggml_type w) {
    const ggml_type f32 = GGML_TYPE_F32;
    t.add(prefix + "mlp_ln.weight", f32, s);
    t.add(prefix + "mlp_ln.bias", f32, s);
    t.add(prefix + "mlp.0.weight", w, s, 4 * s);
    t.add(prefix + "mlp.0.bias", f32, 4 * s);
    t.add(prefix + "mlp.2.weight", w, 4 * s, s);
    t.add(prefix + "mlp.2.bias", f32, s);
}

} // namespace

std::vector<TensorSpec> tensorLayout(const WhisperHParams& h) {
    const ggml_type w = *weightTypeForFtype(h.ftype);
    const ggml_type f32 = GGML_TYPE_F32;
    // The two convolutions stay in f16 unless the whole model is f32.
    const ggml_type convolutionType = w == f32 ? f32 : GGML_TYPE_F16;
    const std::int64_t s = h.nAudioState;

    LayoutBuilder t;
    // One s-wide row per audio position, which is 1500 rows for any accepted header.
    t.add("encoder.positional_embedding", f32, s, h.nAudioCtx);
    // Kernel width 3, over n_mels inputs for conv1 and s inputs for conv2, each with s outputs.
    // These are the f16 tensors whose all-f32 form implausibility rejects.
    t.add("encoder.conv1.weight", convolutionType, 3, h.nMels, s);
    t.add("encoder.conv1.bias", f32, 1, s);
    t.add("encoder.conv2.weight", convolutionType, 3, s, s);
    t.add("encoder.conv2.bias", f32, 1, s);
    for (int i = 0; i < h.nAudioLayer; ++i) {
        const std::string prefix = layerName("encoder.blocks.%d.", i);
        addWhisperBlock(t, prefix, "attn", s, w);
        addWhisperMlp(t, prefix, s, w);
    }
    t.add("encoder.ln_post.weight", f32, s);
    t.add("encoder.ln_post.bias", f32, s);
    t.add("decoder.positional_embedding", f32, s, h.nTextCtx);
    // The token embedding uses the weight type, with s as its first dimension like every quantised
    // Whisper matrix.
    t.add("decoder.token_embedding.weight", w, s, h.nVocab);
    // Decoder layers add a cross-attention block between self-attention and the MLP.
    for (int i = 0; i < h.nTextLayer; ++i) {
        const std::string prefix = layerName("decoder.blocks.%d.", i);
        addWhisperBlock(t, prefix, "attn", s, w);
        addWhisperBlock(t, prefix, "cross_attn", s, w);
        addWhisperMlp(t, prefix, s, w);
    }
    t.add("decoder.ln.weight", f32, s);
    t.add("decoder.ln.bias", f32, s);
    return t.take();
}

} // namespace parlino::ggml_layout
