#pragma once

#include <cstdint>
#include <string>

// Writes tiny random-weight models in the ggml layouts whisper.cpp loads, for tests: they load
// and run in milliseconds, and what they recognise carries no meaning.
namespace parlino::testmodels {

// A Parakeet TDT model (8 states, one encoder layer, 16 mels, vocabulary of ten tokens). Its joint
// is biased so that every encoder frame (80 ms of audio) emits the word "hello": a transcription
// is "hello" repeated once per frame, which makes the text of a run predictable.
void writeParakeet(const std::string& path, std::uint32_t seed);

// A multilingual Whisper model (64 states, one encoder and one decoder layer, 80 mels, f16
// matrices) whose decoder follows a fixed script whatever the audio: each 30 s window it decodes
// reads "<|0.00|> hello world <|1.00|>", so whisper.cpp reports the segment " hello world" from 0
// to 1 s of the window. Its vocabulary holds the token " ", which whisper_full looks up when it
// suppresses blanks.
void writeWhisper(const std::string& path, std::uint32_t seed);

} // namespace parlino::testmodels
