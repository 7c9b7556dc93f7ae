/*
 * Converts text to and from CP932 through iconv, one character at a time, so that a bad one costs
 * a single replacement mark and not the whole line. One descriptor wrapper serves both directions;
 * decoding goes through a helper that FromAnsi calls directly and AnsiDecoder uses to fill its
 * lookup tables. Both decoders split the bytes by the same lead ranges and step one byte after a
 * failure, so a change to one must be made in the other.
 */
#include "text/ansi_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace torvane {
namespace {

// One conversion descriptor per call (or per row of the decoder's table):
// glibc keeps the loaded tables, but each open still reads its configuration.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  // A copy would close the same descriptor twice.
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
      // The call with null buffers puts the descriptor back in its initial state, so one bad
      // character cannot affect the next conversion.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      return false;
    }
    return true;
  }

 private:
  iconv_t cd_;
};

// One character through an open converter: its code point, or `invalid` when
// the bytes are not exactly one character of the code page.
char32_t DecodeOne(Converter& conv, const char* bytes, size_t len, char32_t invalid) {
  // Room for two code points: a result of two characters arrives as n = 8 and is refused by the
  // test for 4.
  char buf[8];
  size_t n = 0;
  if (!conv.ok() || !conv.Convert(bytes, len, buf, sizeof buf, n) || n != 4) return invalid;
  return static_cast<char32_t>(static_cast<uint8_t>(buf[0]) | static_cast<uint8_t>(buf[1]) << 8 |
                               static_cast<uint8_t>(buf[2]) << 16 |
                               static_cast<uint8_t>(buf[3]) << 24);
}

}  // namespace

std::string ToAnsi(std::u16string_view text) {
  std::string out;
  Converter conv("CP932", "UTF-32LE");
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra ++i makes the pair one
      // character, and so at most one "?".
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
    // Lies above the last code point, 0x10FFFF, so no decoded character can equal it.
    constexpr char32_t kBad = 0xFFFFFFFF;
    const char32_t cp = DecodeOne(conv, text.data() + i, len, kBad);
    out.push_back(cp == kBad ? U'\uFFFD' : cp);
    // After a bad pair only the lead is skipped: 81 20 gives U+FFFD and then a space.
    i += cp == kBad ? 1 : len;
  }
  return out;
}

const std::vector<char32_t>& AnsiDecoder::Row(uint8_t lead) {
  std::vector<char32_t>& row = double_[lead];
  if (row.empty()) {
    // The full size also marks the row as filled, even when all its entries are invalid, so iconv
    // is not tried again for this lead.
    row.resize(256);
    Converter conv("UTF-32LE", "CP932");
    for (int trail = 0; trail < 256; ++trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      row[trail] = DecodeOne(conv, pair, 2, kInvalid);
    }
  }
  return row;
}

void AnsiDecoder::Decode(std::string_view text, std::u32string& out) {
  if (single_.empty()) {
    single_.resize(256);
    Converter conv("UTF-32LE", "CP932");
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      single_[b] = b < 0x80 ? static_cast<char32_t>(b) : DecodeOne(conv, &byte, 1, kInvalid);
    }
  }
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (i + 1 < text.size() && ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))) {
      const char32_t cp = Row(lead)[static_cast<uint8_t>(text[i + 1])];
      if (cp != kInvalid) {
        out.push_back(cp);
        i += 2;
        continue;
      }
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // Reached by ASCII, by one-byte characters such as half-width katakana (B1 is U+FF71), and by
    // a lead byte that ends the text, whose entry is invalid.
    const char32_t cp = single_[lead];
    out.push_back(cp == kInvalid ? U'\uFFFD' : cp);
    ++i;
  }
}

}  // namespace torvane
