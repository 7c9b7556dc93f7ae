/*
 * Builds wave files in memory and writes a small project to disk. The wave functions form a chain:
 * SilentWav makes zero samples, WaveFile16 turns samples into bytes, and WaveFile puts the 44-byte
 * header before them.
 */
#include "support/kit_fixture.h"

#include <cstring>
#include <string>

#include "support/temp_dir.h"

namespace torvane::testing {

std::vector<uint8_t> WaveFile(const std::vector<uint8_t>& data, int channels, int rate, int bits,
                              int formatTag) {
  const uint32_t size = static_cast<uint32_t>(data.size());
  // Bytes for one sample of every channel: 2 channels of 16 bits give 4.
  const int blockAlign = channels * bits / 8;
  std::vector<uint8_t> w(44 + data.size(), 0);
  auto put = [&w](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) w[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(w.data(), "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes: 44 - 8 = 36 of header, plus the data.
  put(4, 36 + size, 4);
  std::memcpy(w.data() + 8, "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, static_cast<uint32_t>(formatTag), 2);
  put(22, static_cast<uint32_t>(channels), 2);
  put(24, static_cast<uint32_t>(rate), 4);
  put(28, static_cast<uint32_t>(rate * blockAlign), 4);
  put(32, static_cast<uint32_t>(blockAlign), 2);
  put(34, static_cast<uint32_t>(bits), 2);
  std::memcpy(w.data() + 36, "data", 4);
  put(40, size, 4);
  // An empty vector's data() may be null, which memcpy must not be given.
  if (!data.empty()) std::memcpy(w.data() + 44, data.data(), data.size());
  return w;
}

std::vector<uint8_t> WaveFile16(const std::vector<int16_t>& samples, int channels, int rate) {
  std::vector<uint8_t> data(samples.size() * 2);
  if (!data.empty()) std::memcpy(data.data(), samples.data(), data.size());  // little-endian host
  return WaveFile(data, channels, rate, 16);
}

std::vector<uint8_t> SilentWav(int samples) {
  return WaveFile16(std::vector<int16_t>(static_cast<size_t>(samples), 0), 1, 11025);
}

void WriteMinimalProject(const std::filesystem::path& dir) {
  std::string manifest = "11 solid:102030:640x120 mask=solid:808080:640x120\n";
  std::vector<int> numbers = {10, 21, 22, 23, 24};
  // Adds 31 to 37, 41 to 47 and 51 to 57, which with the first five makes 26 JPEG pictures besides
  // 11.
  for (int p = 1; p <= 7; ++p) {
    numbers.push_back(30 + p);
    numbers.push_back(40 + p);
    numbers.push_back(50 + p);
  }
  for (int n : numbers) manifest += std::to_string(n) + " solid:203040:64x48 jpeg\n";
  WriteText(dir / "graphics.txt", manifest);
  WriteText(dir / "scripts" / "0001.tvs", "label TITLE\n  title\n  end\n");
  std::filesystem::create_directories(dir / "sound");
  WriteFileBytes(dir / "sound" / "M00.wav", SilentWav());
}

}  // namespace torvane::testing
