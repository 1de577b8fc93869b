#pragma once

#include <QString>

namespace parlino::bench {

// Milliseconds of one step of Whisper's text decoder (one token, one candidate) on the model at
// `path` with `threadCount` threads, from a bare whisper.cpp call over `seconds` of silence that
// decodes a fixed run of tokens (timestamps off, no fallback): the price of each
// token a real speaker's words add to a decoding. The median of three runs after a first one.
// Blocking; throws Error.
double decoderStepMilliseconds(const QString& path, int threadCount, double seconds);

} // namespace parlino::bench
