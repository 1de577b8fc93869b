#pragma once

#include <vector>

// Removes the quiet stretches of a recording whose level stays near its background noise, keeping
// the louder foreground speech with short margins around it. The threshold comes from the
// recording's own level distribution; the filter leaves the audio alone when there is no clear
// foreground, when it would keep almost everything, or when too little would remain.
namespace parlino::AdaptiveForegroundAudioFilter {

struct Result {
    // The filtered samples when `applied`, else the input unchanged.
    std::vector<float> samples;
    bool applied = false;
    // The estimated background level (RMS of a 20 ms frame); 0 when too short to analyse.
    float noiseFloor = 0;
    // The level at or above which a frame counts as voiced; 0 when too short to analyse.
    float threshold = 0;
    // The share of frames kept when `applied`, else 1.
    float retainedFraction = 1;
};

// Pure. `sampleRate` in samples per second (the batch path passes 16000).
Result process(std::vector<float> samples, int sampleRate);

} // namespace parlino::AdaptiveForegroundAudioFilter
