// The compiled translation: what the kit writes the engine reads back a page
// at a time, and a damaged file is refused whole or page by page, never read
// past its end.
#include "core/formats/translation_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/errors.h"
#include "core/translation.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

// Page numbers ascend with gaps, as the index requires. The last page mixes characters of two,
// three and four bytes in UTF-8, and the emoji becomes a surrogate pair in the engine's UTF-16.
TranslationSource Sample() {
  TranslationSource s;
  s.Language = "en";
  s.Pages = {{1, "The next morning."},
             {7, "Help at the shop\nGo to the bus stop"},
             {99999, "Ein Grüß — 😀"}};
  s.Texts = {{"確認", "Confirm"}, {"はい", "Yes"}};
  return s;
}

TEST(TranslationFile, PagesAndTextsReadBackAsWritten) {
  const TranslationSource source = Sample();
  TempDir dir;
  const auto path = dir / TranslationFileName("en");
  EXPECT_EQ(path.filename(), "MSG.en.dat");
  WriteFileBytes(path, WriteTranslationFile(source));

  Translation t;
  ASSERT_TRUE(t.Load(path).ok());
  EXPECT_EQ(t.Head().Language(), "en");
  ASSERT_NE(t.Head().Text("確認"), nullptr);
  EXPECT_EQ(*t.Head().Text("確認"), "Confirm");
  // An original text with no translation gives a null pointer, which callers must check before
  // using it.
  EXPECT_EQ(t.Head().Text("いいえ"), nullptr);
  std::u16string page;
  ASSERT_TRUE(t.ReadPage(7, page));
  EXPECT_EQ(page, u"Help at the shop\nGo to the bus stop");
  ASSERT_TRUE(t.ReadPage(99999, page));
  EXPECT_EQ(page, u"Ein Grüß — 😀");
  EXPECT_FALSE(t.ReadPage(2, page)) << "a page left out shows the original";
  // The buffer still held page 99999, so a page that is left out must also clear it.
  EXPECT_TRUE(page.empty());

  TranslationSource back;
  std::string error;
  // The same bytes go through the reader that works from memory and returns the whole source.
  ASSERT_TRUE(ReadTranslationFile(WriteTranslationFile(source), back, error)) << error;
  EXPECT_EQ(back.Pages, source.Pages);
  EXPECT_EQ(back.Texts, source.Texts);
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened first, because shifting a byte of 128 or more left by 24 would not fit
  // a signed int. There is no bounds check, so four bytes must exist at the position.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(TranslationFile, DamagedHeadsAreRefused) {
  // Sample(): the page index starts after the 28-byte header and "en".
  constexpr size_t kPageIndex = 30;
  // Each page entry is 12 bytes: number, offset, size. So +12 is the second page's number, set to
  // 1 to repeat the first, and +36 is the first text entry after three pages. Offset 0xFFFFFFF0
  // plus the first page's 17 bytes wraps to 1 in 32 bits. Offset 24 holds the length of the head.
  const std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> cases = {
      {"wrong magic", [](auto& b) { b[0] = 'X'; }},
      {"next version", [](auto& b) { SetU32(b, 4, 2); }},
      {"head past the end", [](auto& b) { SetU32(b, 24, static_cast<uint32_t>(b.size()) + 1); }},
      {"head inside the header", [](auto& b) { SetU32(b, 24, 27); }},
      {"page count past the head", [](auto& b) { SetU32(b, 8, 0x10000000); }},
      {"pages out of order", [](auto& b) { SetU32(b, kPageIndex + 12, 1); }},
      {"page past the end",
       [](auto& b) { SetU32(b, kPageIndex + 8, static_cast<uint32_t>(b.size())); }},
      {"page offset wraps", [](auto& b) { SetU32(b, kPageIndex + 4, 0xFFFFFFF0u); }},
      {"page inside the head", [](auto& b) { SetU32(b, kPageIndex + 4, 0); }},
      {"text outside the head", [](auto& b) { SetU32(b, kPageIndex + 36, U32(b, 24)); }},
      {"language not UTF-8", [](auto& b) { b[28] = 0xFF; }},
  };
  const std::vector<uint8_t> good = WriteTranslationFile(Sample());
  // Confirms that kPageIndex points at the first page's number; if the layout moved, the cases
  // below would damage other bytes than they name.
  ASSERT_EQ(U32(good, kPageIndex), 1u);
  TempDir dir;
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = good;
    damage(bytes);
    WriteFileBytes(dir / "MSG.en.dat", bytes);
    Translation t;
    EXPECT_FALSE(t.Load(dir / "MSG.en.dat").ok());
    // A refused file must leave the object unloaded, not half filled.
    EXPECT_FALSE(t.Loaded());
    TranslationSource back;
    std::string error;
    EXPECT_FALSE(ReadTranslationFile(bytes, back, error));
    EXPECT_FALSE(error.empty());
  }
  // An empty file, one a byte short of the 28-byte header, and one whose head is whole but whose
  // last byte is gone.
  for (size_t cut : {size_t{0}, size_t{27}, good.size() - 1}) {
    WriteFileBytes(dir / "MSG.en.dat", std::vector<uint8_t>(good.begin(), good.begin() + cut));
    EXPECT_FALSE(Translation().Load(dir / "MSG.en.dat").ok()) << cut << " bytes";
  }
  EXPECT_FALSE(Translation().Load(dir / "MSG.fr.dat").ok());
}

TEST(TranslationFile, APageThatBrokeAfterTheStartIsAFault) {
  TranslationSource s;
  s.Language = "en";
  s.Pages = {{3, "abc"}};
  std::vector<uint8_t> bytes = WriteTranslationFile(s);
  TempDir dir;
  WriteFileBytes(dir / "MSG.en.dat", bytes);
  Translation t;
  ASSERT_TRUE(t.Load(dir / "MSG.en.dat").ok());
  // The only page ends the file, so its last byte can be spoiled without touching the head.
  bytes.back() = 0xC3;  // the first byte of a two-byte character, with none after it
  // Load has already accepted the file. The new bytes matter because ReadPage goes back to the
  // file for each page.
  WriteFileBytes(dir / "MSG.en.dat", bytes);
  std::u16string page;
  // A broken page throws, whereas a page that was never translated just returns false.
  EXPECT_THROW(t.ReadPage(3, page), EngineFault);
  bytes.pop_back();
  WriteFileBytes(dir / "MSG.en.dat", bytes);
  // The head still promises three bytes for page 3, but only two are left.
  EXPECT_THROW(t.ReadPage(3, page), EngineFault) << "the file is shorter than its head says";
}

}  // namespace
}  // namespace torvane
