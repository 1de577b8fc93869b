#pragma once

#include <span>

// Energy-based voice activity for live transcription. Audio is measured in blocks of 100 ms; a
// block's relative energy says how far its level lies above the quietest recent block (the noise
// floor), from 0 (at the floor) to 1 (full scale), so that steady background noise reads as
// silence whatever its level.
namespace parlino::voiceactivity {

inline constexpr int kBlockFrames = 1600; // 100 ms at 16 kHz
// Blocks whose quietest level is taken as the noise floor (the block itself included).
inline constexpr int kNoiseFloorBlocks = 20;
// Levels are clamped to this floor; digital silence reads as -80 dBFS.
inline constexpr float kMinimumLevelDb = -80.0f;

// The block's RMS level in dBFS, at least kMinimumLevelDb.
float levelDb(std::span<const float> block);

// (levelDb - noiseFloorDb) / -noiseFloorDb, clamped to 0...1; 0 when the floor is at full scale.
float relativeEnergy(float levelDb, float noiseFloorDb);

// Some block's relative energy lies above `silenceThreshold`.
bool containsVoice(std::span<const float> relativeEnergies, float silenceThreshold);

} // namespace parlino::voiceactivity
