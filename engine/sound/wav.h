// Wave files in the mixer's format: whole, for the effect and voice buffers,
// or piece by piece, for the music stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace torvane {

// Sound in the mixer's format (44100 Hz, stereo, signed 16-bit, interleaved).
struct PcmSound {
  std::vector<int16_t> Samples;
  size_t Frames() const { return Samples.size() / 2; }
};

// Reads a whole wave file of any format SDL decodes (PCM of 8, 16, 24 or 32
// bits, float, ADPCM, ...) and converts it. False with the reason in `error`.
bool LoadWav(const std::filesystem::path& path, PcmSound& out, std::string& error);

// A wave file read in pieces and converted as it is read. PCM and float data
// are read from the file as asked for; a compressed file is decoded whole at
// the open and served from memory.
class WavStream {
 public:
  WavStream();
  ~WavStream();
  WavStream(const WavStream&) = delete;
  WavStream& operator=(const WavStream&) = delete;

  // False with the reason in `error` when the file is not a wave file the
  // mixer can play; the stream is then empty.
  bool Open(const std::filesystem::path& path, std::string& error);
  // Up to `frames` converted frames into `out`; fewer only at the end of the
  // sound, 0 after it.
  size_t Read(int16_t* out, size_t frames);
  // Back to the first frame.
  void Rewind();

 private:
  struct Source;
  std::unique_ptr<Source> source_;
};

}  // namespace torvane
