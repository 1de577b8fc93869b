#include "batch/BareParakeet.h"

#include <QFile>

#include <parakeet.h>

#include <memory>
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
    return run(nullptr, samples);
}

int BareParakeet::transcribeOnFreshState(std::span<const float> samples) {
    const std::unique_ptr<parakeet_state, void (*)(parakeet_state*)> state(
        parakeet_init_state(m_context), parakeet_free_state);
    if (!state)
        throw std::runtime_error("parakeet_init_state failed");
    return run(state.get(), samples);
}

// On `state`, or on the context's own one when it is null.
int BareParakeet::run(parakeet_state* state, std::span<const float> samples) {
    parakeet_full_params params = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
    params.n_threads = m_threadCount;
    params.no_context = true;
    const int size = int(samples.size());
    const int result =
        state ? parakeet_full_with_state(m_context, state, params, samples.data(), size)
              : parakeet_full(m_context, params, samples.data(), size);
    if (result != 0)
        throw std::runtime_error("parakeet_full failed");
    int tokens = 0;
    const int segments =
        state ? parakeet_full_n_segments_from_state(state) : parakeet_full_n_segments(m_context);
    for (int segment = 0; segment < segments; ++segment) {
        tokens += state ? parakeet_full_n_tokens_from_state(state, segment)
                        : parakeet_full_n_tokens(m_context, segment);
    }
    return tokens;
}

} // namespace parlino::bench
