// The game's text in the system's ANSI code page, which is CP932 (Shift-JIS
// with the Windows extensions) for the Japanese systems the game was made for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// A character CP932 lacks becomes "?", as does a lone surrogate.
std::string ToAnsi(std::u16string_view text);
// Back to code points, exactly; a byte sequence CP932 does not define becomes
// U+FFFD, one per bad byte.
std::u32string FromAnsi(std::string_view text);

// FromAnsi by table, for the text renderer: the single bytes are filled
// through iconv on first use, each lead byte's row of 256 pairs the first time
// that lead byte is met (a page of text meets a handful), after which a line
// decodes without any library call.
class AnsiDecoder {
 public:
  void Decode(std::string_view text, std::u32string& out);

 private:
  static constexpr char32_t kInvalid = 0xFFFFFFFF;
  const std::vector<char32_t>& Row(uint8_t lead);
  std::vector<char32_t> single_;  // by byte
  std::vector<std::vector<char32_t>> double_ =
      std::vector<std::vector<char32_t>>(256);  // by lead, then trail
};

}  // namespace torvane
