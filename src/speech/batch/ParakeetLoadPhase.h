#pragma once

namespace parlino {

// Progress of a transducer model load, reported in this order: downloading(0.0), downloading(0.7)
// once the model files are present, loading(0.75), loading(0.9), initializing.
struct ParakeetLoadPhase {
    enum class Kind {
        downloading, // the model files are being made present on disk
        loading,     // the model files are being loaded
        initializing // the recognizer is being initialised with the loaded files
    };

    Kind kind = Kind::downloading;
    // Completed fraction, 0...1; always 0 for `initializing`.
    double fraction = 0.0;

    static ParakeetLoadPhase downloading(double fraction) { return {Kind::downloading, fraction}; }
    static ParakeetLoadPhase loading(double fraction) { return {Kind::loading, fraction}; }
    static ParakeetLoadPhase initializing() { return {Kind::initializing, 0.0}; }

    friend bool operator==(const ParakeetLoadPhase&, const ParakeetLoadPhase&) = default;
};

} // namespace parlino
