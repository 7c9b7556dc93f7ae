// Any bytes as a wave file: read whole as an effect is, and streamed in
// pieces of changing size as music is, with rewinds. Whatever the header
// says, the sound that comes out is bounded and nothing reads past the file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fuzz/fuzz_game.h"
#include "sound/wav.h"
#include "support/temp_dir.h"

using namespace torvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const testing::TempDir dir;
  const std::filesystem::path path = dir / "sound.wav";
  testing::WriteFileBytes(path, std::vector<uint8_t>(data, data + size));

  PcmSound whole;
  std::string error;
  const bool loaded = LoadWav(path, whole, error);
  fuzz::Require(loaded || !error.empty(), "a refused wave file without a reason");

  WavStream stream;
  if (!stream.Open(path, error)) return 0;
  std::vector<int16_t> out(4096 * 2);
  size_t total = 0;
  for (int round = 0; round < 2; ++round) {
    for (size_t piece = 1 + size % 97;; piece = piece * 7 % 4093 + 1) {
      const size_t n = stream.Read(out.data(), piece);
      fuzz::Require(n <= piece, "a read gave more frames than asked for");
      total += n;
      if (n == 0 || total > (size_t{64} << 20)) break;
    }
    stream.Rewind();
  }
  return 0;
}
