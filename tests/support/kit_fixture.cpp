#include "support/kit_fixture.h"

#include <cstring>
#include <string>

#include "support/temp_dir.h"

namespace torvane::testing {

std::vector<uint8_t> SilentWav(int samples) {
  const uint32_t data = static_cast<uint32_t>(samples) * 2;
  std::vector<uint8_t> w(44 + data, 0);
  auto put = [&w](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) w[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(w.data(), "RIFF", 4);
  put(4, 36 + data, 4);
  std::memcpy(w.data() + 8, "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);  // PCM
  put(22, 1, 2);  // mono
  put(24, 11025, 4);
  put(28, 22050, 4);
  put(32, 2, 2);
  put(34, 16, 2);
  std::memcpy(w.data() + 36, "data", 4);
  put(40, data, 4);
  return w;
}

void WriteMinimalProject(const std::filesystem::path& dir) {
  std::string manifest = "11 solid:102030:640x120 mask=solid:808080:640x120\n";
  std::vector<int> numbers = {10, 21, 22, 23, 24};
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
