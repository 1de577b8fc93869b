/*
 * Wraps a Parakeet context that runs on the CPU only. The constructor loads the model or throws,
 * transcribe runs one greedy pass over the given samples on that same context and counts the
 * tokens it emitted, and the destructor frees the context.
 */
#include "batch/BareParakeet.h"

#include <QFile>

#include <parakeet.h>

#include <stdexcept>

namespace parlino::bench {

BareParakeet::BareParakeet(const QString& modelPath, int threadCount)
    : m_threadCount(threadCount) {
    parakeet_context_params params = parakeet_context_default_params();
    params.use_gpu = false;
    m_context =
        parakeet_init_from_file_with_params(QFile::encodeName(modelPath).constData(), params);
    if (!m_context)
        throw std::runtime_error("parakeet_init_from_file_with_params failed");
}

BareParakeet::~BareParakeet() {
    parakeet_free(m_context);
}

int BareParakeet::transcribe(std::span<const float> samples) {
    parakeet_full_params params = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
    params.n_threads = m_threadCount;
    params.no_context = true;
    // A nonzero result is turned into an exception, so the caller never gets a token count from a
    // failed pass.
    if (parakeet_full(m_context, params, samples.data(), int(samples.size())) != 0)
        throw std::runtime_error("parakeet_full failed");
    // The count is summed over all segments of the last pass, so a pass that yields no segments
    // returns 0.
    int tokens = 0;
    const int segments = parakeet_full_n_segments(m_context);
    for (int segment = 0; segment < segments; ++segment)
        tokens += parakeet_full_n_tokens(m_context, segment);
    return tokens;
}

} // namespace parlino::bench
