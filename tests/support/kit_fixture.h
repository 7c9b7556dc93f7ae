// Small torvane-kit projects for tests: the least a project needs to build a
// game that passes the check, and a wave file to stand in for sounds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace torvane::testing {

// A silent 16-bit mono wave file of `samples` samples at 11025 Hz.
std::vector<uint8_t> SilentWav(int samples = 32);

// A PCM wave file (format tag 1, or 3 for float) holding `data` as its
// samples, interleaved, in the format given.
std::vector<uint8_t> WaveFile(const std::vector<uint8_t>& data, int channels, int rate, int bits,
                              int formatTag = 1);
// A 16-bit wave file of the samples, interleaved when `channels` is 2.
std::vector<uint8_t> WaveFile16(const std::vector<int16_t>& samples, int channels, int rate);

// Writes the smallest project that builds and passes the check: every graphic
// the engine loads itself as a plain picture, "sound/M00.wav", and script 1
// holding the label TITLE and the title menu. Tests add their own files.
void WriteMinimalProject(const std::filesystem::path& dir);

}  // namespace torvane::testing
