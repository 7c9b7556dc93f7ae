#include "text/ansi_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace torvane {
namespace {

// One conversion descriptor per call: glibc keeps the loaded tables, so an
// open costs little next to the text it converts.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts the whole input; false (state reset) when it is not convertible.
  bool Convert(const char* in, size_t inSize, char* out, size_t outCap, size_t& outSize) {
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t left = inSize, room = outCap;
    const size_t r = iconv(cd_, &src, &left, &dst, &room);
    outSize = outCap - room;
    if (r == static_cast<size_t>(-1) || left != 0) {
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      return false;
    }
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string ToAnsi(std::u16string_view text) {
  std::string out;
  Converter conv("CP932", "UTF-32LE");
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    const char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                        static_cast<char>((cp >> 16) & 0xFF), static_cast<char>(cp >> 24)};
    char buf[8];
    size_t n = 0;
    if (conv.ok() && !(cp >= 0xD800 && cp <= 0xDFFF) && conv.Convert(in, 4, buf, sizeof buf, n) &&
        n > 0) {
      out.append(buf, n);
    } else {
      out.push_back('?');
    }
  }
  return out;
}

std::u32string FromAnsi(std::string_view text) {
  std::u32string out;
  Converter conv("UTF-32LE", "CP932");
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {  // the common case needs no table
      out.push_back(lead);
      ++i;
      continue;
    }
    // Lead bytes of double-byte characters: 81..9F and E0..FC.
    const size_t len =
        ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && i + 1 < text.size()
            ? 2
            : 1;
    char buf[8];
    size_t n = 0;
    if (conv.ok() && conv.Convert(text.data() + i, len, buf, sizeof buf, n) && n == 4) {
      out.push_back(static_cast<char32_t>(
          static_cast<uint8_t>(buf[0]) | static_cast<uint8_t>(buf[1]) << 8 |
          static_cast<uint8_t>(buf[2]) << 16 | static_cast<uint8_t>(buf[3]) << 24));
      i += len;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
    }
  }
  return out;
}

void AnsiDecoder::Decode(std::string_view text, std::u32string& out) {
  if (double_.empty()) {
    single_.assign(256, kInvalid);
    double_.assign(65536, kInvalid);
    for (int b = 0; b < 256; ++b) {
      const std::u32string cp = FromAnsi(std::string(1, static_cast<char>(b)));
      if (cp.size() == 1 && cp[0] != U'\uFFFD') single_[b] = cp[0];
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (lead > 0x9F && lead < 0xE0) continue;
      for (int trail = 0; trail < 256; ++trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        const std::u32string cp = FromAnsi(std::string_view(pair, 2));
        if (cp.size() == 1) double_[lead << 8 | trail] = cp[0];
      }
    }
  }
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (i + 1 < text.size() && ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))) {
      const char32_t cp = double_[lead << 8 | static_cast<uint8_t>(text[i + 1])];
      if (cp != kInvalid) {
        out.push_back(cp);
        i += 2;
        continue;
      }
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    const char32_t cp = single_[lead];
    out.push_back(cp == kInvalid ? U'\uFFFD' : cp);
    ++i;
  }
}

}  // namespace torvane
