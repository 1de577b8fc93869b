// parlino-gen-test-model parakeet|whisper OUTPUT [SEED]
// Writes a tiny random-weight model for tests (see TestModelWriter.h). The file appears under
// its name only when it was written completely.
#include "TestModelWriter.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s parakeet|whisper OUTPUT [SEED]\n", argv[0]);
        return 2;
    }
    const std::string family = argv[1];
    const std::filesystem::path output = argv[2];
    const std::uint32_t seed = argc == 4 ? std::uint32_t(std::stoul(argv[3])) : 42;
    const std::filesystem::path partial = output.string() + ".tmp";
    try {
        if (family == "parakeet")
            parlino::testmodels::writeParakeet(partial, seed);
        else if (family == "whisper")
            parlino::testmodels::writeWhisper(partial, seed);
        else
            throw std::invalid_argument("unknown model family " + family);
        std::filesystem::rename(partial, output);
    } catch (const std::exception& error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
