/*
 * Writes compiled translations and reads them back, either the head alone or a whole file. The
 * writer reserves the index tables and patches them as the strings are appended; Parse walks the
 * same layout and checks each count, offset and order before using it. Page text is not looked at
 * by Parse, which may be given only the head, so its UTF-8 check falls to DecodeTranslatedPage and
 * ReadTranslationFile.
 */
#include "core/formats/translation_file.h"

#include <algorithm>
#include <cstring>

namespace torvane {

namespace {

// Bytes are shifted out one by one, lowest first, so the file is little-endian whatever the host's
// byte order.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Overwrites four bytes that must already exist; it fills slots reserved before their values were
// known.
void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The caller must have checked that four bytes are there at `at`.
uint32_t GetU32(std::span<const uint8_t> in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
  return v;
}

// Whether [offset, offset + size) lies inside [0, limit).
bool Inside(uint64_t offset, uint64_t size, uint64_t limit) {
  // Written as a subtraction because offset + size could wrap; the first test keeps limit - offset
  // from going below zero.
  return offset <= limit && size <= limit - offset;
}

// Whether `text` is well-formed UTF-8 without zero bytes.
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int more = 0;
    uint32_t c = 0;
    if (b == 0) return false;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3, c = b & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (static_cast<size_t>(more) > text.size() - i - 1) return false;
    for (int k = 1; k <= more; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    // The least code point that needs each length, indexed by the count of following bytes. C0 80
    // decodes to 0, below 0x80, so this overlong form is refused, as are surrogates and values
    // past 0x10FFFF.
    constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

std::string TranslationFileName(const std::string& language) {
  return "MSG." + language + ".dat";
}

std::vector<uint8_t> WriteTranslationFile(const TranslationSource& source) {
  // Made from the magic rather than inserted into an empty vector, which
  // GCC 12 warns of wrongly.
  std::vector<uint8_t> out(kTranslationMagic, kTranslationMagic + 4);
  PutU32(out, kTranslationVersion);
  PutU32(out, static_cast<uint32_t>(source.Pages.size()));
  PutU32(out, static_cast<uint32_t>(source.Texts.size()));
  PutU32(out, static_cast<uint32_t>(source.Language.size()));
  PutU32(out, static_cast<uint32_t>(source.FontFile.size()));
  // The head size is known only after the keys and values are written, so a zero holds its place.
  const size_t headSizeAt = out.size();
  PutU32(out, 0);
  out.insert(out.end(), source.Language.begin(), source.Language.end());
  out.insert(out.end(), source.FontFile.begin(), source.FontFile.end());

  // With language "en", no font name, one page and one text, the page index starts at 30, the text
  // index at 42 and the strings at 58.
  const size_t pageIndex = out.size();
  out.resize(out.size() + 12 * source.Pages.size());
  const size_t textIndex = out.size();
  out.resize(out.size() + 16 * source.Texts.size());
  size_t at = textIndex;
  for (const auto& [key, value] : source.Texts) {  // std::map: ascending bytes
    // Slots are addressed by position, not by pointer, since each insert may move the vector's
    // storage.
    SetU32(out, at, static_cast<uint32_t>(out.size()));
    SetU32(out, at + 4, static_cast<uint32_t>(key.size()));
    out.insert(out.end(), key.begin(), key.end());
    SetU32(out, at + 8, static_cast<uint32_t>(out.size()));
    SetU32(out, at + 12, static_cast<uint32_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    at += 16;
  }
  // Must come before any page text is appended, because the size at this point is both the end of
  // the head and the offset of the first page.
  SetU32(out, headSizeAt, static_cast<uint32_t>(out.size()));
  at = pageIndex;
  for (const auto& [n, text] : source.Pages) {
    SetU32(out, at, static_cast<uint32_t>(n));
    SetU32(out, at + 4, static_cast<uint32_t>(out.size()));
    SetU32(out, at + 8, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    at += 12;
  }
  return out;
}

uint32_t TranslationHead::HeadSize(std::span<const uint8_t> header, uint64_t fileSize) {
  if (header.size() < kTranslationHeaderSize) return 0;
  if (std::memcmp(header.data(), kTranslationMagic, 4) != 0) return 0;
  if (GetU32(header, 4) != kTranslationVersion) return 0;
  const uint32_t head = GetU32(header, 24);
  // The lower bound also keeps a valid result from being 0, which stands for refusal.
  if (head < kTranslationHeaderSize || head > kMaxTranslationHead || head > fileSize) return 0;
  return head;
}

bool TranslationHead::Parse(std::span<const uint8_t> head, uint64_t fileSize, std::string& error) {
  // Old contents go first, so the object can be parsed into again. A failure further down can
  // leave entries already read, so the contents count only after a true return.
  language_.clear();
  fontFile_.clear();
  pages_.clear();
  texts_.clear();
  const uint32_t headSize = HeadSize(head, fileSize);
  if (headSize == 0 || head.size() < headSize) {
    error = "not a translation file of version 1";
    return false;
  }
  // The caller may pass more than the head, even the whole file; cutting it here keeps the string
  // reads within the head.
  head = head.first(headSize);
  const uint64_t pageCount = GetU32(head, 8), textCount = GetU32(head, 12);
  const uint64_t languageSize = GetU32(head, 16), fontSize = GetU32(head, 20);
  uint64_t at = kTranslationHeaderSize;
  // Summed in 64 bits, so 32-bit counts from the file cannot wrap. Once this total fits, the index
  // reads in both loops below stay inside the head.
  const uint64_t tables = languageSize + fontSize + 12 * pageCount + 16 * textCount;
  if (!Inside(at, tables, headSize)) {
    error = "the header's counts run past the head";
    return false;
  }
  const auto chars = [&](uint64_t offset, uint64_t size) {
    return std::string(reinterpret_cast<const char*>(head.data() + offset), size);
  };
  language_ = chars(at, languageSize);
  at += languageSize;
  fontFile_ = chars(at, fontSize);
  at += fontSize;
  if (!IsUtf8(language_) || !IsUtf8(fontFile_)) {
    error = "the language or font name is not UTF-8";
    return false;
  }
  // Starting at 0 means page numbers must be at least 1 and strictly rising, so duplicates are
  // refused, as are values that turn negative as int32.
  int last = 0;
  for (uint64_t i = 0; i < pageCount; ++i, at += 12) {
    const auto n = static_cast<int32_t>(GetU32(head, at));
    const TranslatedPageSpan span{GetU32(head, at + 4), GetU32(head, at + 8)};
    if (n <= last) {
      error = "page " + std::to_string(n) + " is out of order";
      return false;
    }
    // A page may not overlap the head, and its end is checked against the file size, since its
    // text need not be in memory yet.
    if (span.Offset < headSize || !Inside(span.Offset, span.Size, fileSize) ||
        span.Size > kMaxTranslatedPage) {
      error = "page " + std::to_string(n) + " lies outside the file";
      return false;
    }
    pages_.emplace_hint(pages_.end(), n, span);
    last = n;
  }
  for (uint64_t i = 0; i < textCount; ++i, at += 16) {
    const uint32_t keyAt = GetU32(head, at), keySize = GetU32(head, at + 4);
    const uint32_t valueAt = GetU32(head, at + 8), valueSize = GetU32(head, at + 12);
    if (!Inside(keyAt, keySize, headSize) || !Inside(valueAt, valueSize, headSize)) {
      error = "an engine text lies outside the head";
      return false;
    }
    std::string key = chars(keyAt, keySize), value = chars(valueAt, valueSize);
    if (!IsUtf8(key) || !IsUtf8(value)) {
      error = "an engine text is not UTF-8";
      return false;
    }
    // Strict byte order, the same as the writer's std::map gives, which also refuses duplicate
    // keys and makes the end the right hint for insertion.
    if (!texts_.empty() && !(texts_.rbegin()->first < key)) {
      error = "the engine texts are out of order";
      return false;
    }
    texts_.emplace_hint(texts_.end(), std::move(key), std::move(value));
  }
  return true;
}

// The pointer stays good until the next Parse clears the map or the object is destroyed.
const TranslatedPageSpan* TranslationHead::Find(int msgNo) const {
  const auto it = pages_.find(msgNo);
  return it == pages_.end() ? nullptr : &it->second;
}

const std::string* TranslationHead::Text(const std::string& original) const {
  const auto it = texts_.find(original);
  return it == texts_.end() ? nullptr : &it->second;
}

bool DecodeTranslatedPage(std::span<const uint8_t> bytes, std::u16string& out) {
  out.clear();
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!IsUtf8(text)) return false;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // IsUtf8 has already passed, so the lead byte alone gives the length and the following bytes
    // are known to exist. The mask keeps 5, 4 or 3 bits of a lead byte with 1, 2 or 3 followers.
    const int more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    uint32_t c = more == 0 ? b : b & (0x3F >> more);
    for (int k = 1; k <= more; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += more + 1;
    if (c >= 0x10000) {
      // Beyond the 16-bit range a surrogate pair is needed: U+1F600 leaves 0xF600, giving D83D and
      // DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return true;
}

bool ReadTranslationFile(std::span<const uint8_t> file, TranslationSource& out,
                         std::string& error) {
  TranslationHead head;
  out = TranslationSource{};
  if (!head.Parse(file, file.size(), error)) return false;
  out.Language = head.Language();
  out.FontFile = head.FontFile();
  out.Texts = head.Texts();
  for (const auto& [n, span] : head.Pages()) {
    // Parse has checked this span against the same file size, so the view stays within the file.
    const std::string_view text(reinterpret_cast<const char*>(file.data() + span.Offset),
                                span.Size);
    if (!IsUtf8(text)) {
      error = "page " + std::to_string(n) + " is not UTF-8";
      return false;
    }
    out.Pages.emplace(n, std::string(text));
  }
  return true;
}

}  // namespace torvane
