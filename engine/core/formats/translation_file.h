// A compiled translation, "MSG.LANG.dat" beside the game (MSG.en.dat): the
// translated pages by message number and the engine's own texts by their
// original wording, all UTF-8. Little-endian throughout:
//   header   "TVTL", version 1, page count, text count, language tag size,
//            font file name size, head size (7 × u32, 28 bytes)
//   the language tag, then the font file name (empty: fontconfig's choice)
//   page index: per page (message number i32, offset u32, size u32), in
//            ascending message number
//   text index: per text (key offset, key size, offset, size), in ascending
//            byte order of the keys
//   the texts' keys and values, then (at the head size) the pages' text
// The head, everything before the pages' text, is read once when the game
// starts; a page is then one read at its offset, as a page of MSG.dat is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace torvane {

constexpr char kTranslationMagic[4] = {'T', 'V', 'T', 'L'};
constexpr uint32_t kTranslationVersion = 1;
constexpr size_t kTranslationHeaderSize = 28;
// A head larger than this is not a translation of any game.
constexpr uint32_t kMaxTranslationHead = 16u << 20;
// A page's translation is a short paragraph; anything longer is damage.
constexpr uint32_t kMaxTranslatedPage = 64u << 10;

// The file of language `language` in a game directory.
std::string TranslationFileName(const std::string& language);

struct TranslationSource {
  std::string Language;
  std::string FontFile;
  std::map<int, std::string> Pages;          // message number -> paragraph
  std::map<std::string, std::string> Texts;  // engine text -> its translation
};

std::vector<uint8_t> WriteTranslationFile(const TranslationSource& source);

// Where a translated page lies in the file.
struct TranslatedPageSpan {
  uint32_t Offset = 0, Size = 0;
};

// The head of a translation file, parsed and checked.
class TranslationHead {
 public:
  // The head size the 28-byte header names; 0 unless the header is a
  // translation's of version 1 and the head fits in `fileSize`.
  static uint32_t HeadSize(std::span<const uint8_t> header, uint64_t fileSize);
  // Parses `head` (the first HeadSize bytes) of a file of `fileSize` bytes;
  // false with `error` set when anything in it is out of order or range.
  bool Parse(std::span<const uint8_t> head, uint64_t fileSize, std::string& error);

  const std::string& Language() const { return language_; }
  const std::string& FontFile() const { return fontFile_; }
  // The page's place, or nullptr when the translation leaves it out.
  const TranslatedPageSpan* Find(int msgNo) const;
  // The engine text's translation, or nullptr.
  const std::string* Text(const std::string& original) const;
  const std::map<int, TranslatedPageSpan>& Pages() const { return pages_; }
  const std::map<std::string, std::string>& Texts() const { return texts_; }

 private:
  std::string language_, fontFile_;
  std::map<int, TranslatedPageSpan> pages_;
  std::map<std::string, std::string> texts_;
};

// A page's bytes as UTF-16; false when they are not well-formed UTF-8.
bool DecodeTranslatedPage(std::span<const uint8_t> bytes, std::u16string& out);

// Every page of a whole file in memory (the kit's and the tests' reader);
// false with `error` set when the file is damaged.
bool ReadTranslationFile(std::span<const uint8_t> file, TranslationSource& out, std::string& error);

}  // namespace torvane
