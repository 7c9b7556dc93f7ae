// Translated pages as paragraphs: where lines break for each language, what
// a word too long for any line does, and the real face's advances.
#include "text/paragraph_layout.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/layout.h"
#include "text/proportional_font.h"

namespace torvane {
namespace {

// Every Latin character 10 px, every Hangul or CJK character 20 px: lines
// that can be worked out by hand.
class CellMetrics : public GlyphMetrics {
 public:
  int Advance(char32_t c) const override { return (c >= 0x1100 ? 20 : 10) * 64; }
};

std::vector<std::u16string> Lines(std::u16string_view text, const std::vector<LaidLine>& laid) {
  std::vector<std::u16string> out;
  for (const LaidLine& l : laid) out.emplace_back(text.substr(l.Begin, l.End - l.Begin));
  return out;
}

struct ParagraphCase {
  const char* Name;
  const char* Locale;
  std::u16string Text;
  int Width;
  std::vector<std::u16string> Expected;
  int Forced;  // lines that end inside a word
};

TEST(ParagraphLayout, BreaksEachLanguageWhereItsRulesAllow) {
  const std::vector<ParagraphCase> cases = {
      {"English",
       "en",
       u"The bus stops here today.",
       100,
       {u"The bus", u"stops here", u"today."},
       0},
      // A compound breaks after its hyphen, never inside it.
      {"German hyphen",
       "de",
       u"Am Sommer-Abschiedsfest",
       100,
       {u"Am Sommer-", u"Abschiedsf", u"est"},
       1},
      {"German compound",
       "de",
       u"Die Donaudampfschifffahrt fährt.",
       220,
       {u"Die", u"Donaudampfschifffahrt", u"fährt."},
       0},
      // The no-break space keeps "?" and "!" with the word before them.
      {"French",
       "fr",
       u"Tu viens\u00A0? Oui\u00A0!",
       90,
       {u"Tu", u"viens\u00A0?", u"Oui\u00A0!"},
       0},
      {"French narrow space",
       "fr",
       u"Le dernier bus\u202F!",
       140,
       {u"Le dernier", u"bus\u202F!"},
       0},
      // Hangul breaks between syllables as well as at spaces.
      {"Korean",
       "ko",
       u"오늘은 버스가 마지막이다.",
       100,
       {u"오늘은 버", u"스가 마지", u"막이다."},
       0},
      // A full stop never starts a line: the character before it comes along.
      {"Simplified Chinese", "zh-CN", u"我们明天走。好的", 100, {u"我们明天", u"走。好的"}, 0},
      {"over-long word",
       "en",
       u"Antidisestablishmentarianism!",
       100,
       {u"Antidisest", u"ablishment", u"arianism!"},
       2},
      {"line ends kept", "en", u"One\n\nTwo three", 100, {u"One", u"", u"Two three"}, 0},
      {"spaces at a break dropped", "en", u"abcde     fghij", 50, {u"abcde", u"fghij"}, 0},
      {"empty", "en", u"", 100, {}, 0},
  };
  const CellMetrics metrics;
  for (const ParagraphCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<LaidLine> laid = LayOutParagraph(c.Text, c.Locale, c.Width, metrics);
    EXPECT_EQ(Lines(c.Text, laid), c.Expected);
    int forced = 0;
    for (const LaidLine& l : laid) {
      forced += l.Forced ? 1 : 0;
      EXPECT_LE(l.Width, c.Width * 64);
      EXPECT_EQ(l.Width,
                TextWidth(std::u16string_view(c.Text).substr(l.Begin, l.End - l.Begin), metrics));
    }
    EXPECT_EQ(forced, c.Forced);
  }
}

// With the face fontconfig finds for English, each line is as full as it can
// be: the next word would not have fitted on it.
TEST(ParagraphLayout, FillsEachLineAtTheRealFacesAdvances) {
  std::string error;
  const std::unique_ptr<ProportionalFont> font =
      ProportionalFont::Open("en", layout::kTranslatedTextPx, "", error);
  ASSERT_TRUE(font) << error;
  EXPECT_GT(font->Advance(U'W'), font->Advance(U'i')) << "the face is proportional";
  EXPECT_TRUE(font->Covers(U'é'));

  const std::u16string text =
      u"The last bus leaves the harbour at seven, and everyone in town seems to have "
      u"come down to the stop to see it off, even old Mrs. Kawai with her umbrella.";
  const int width = layout::kTranslatedPageWidth;
  const std::vector<LaidLine> laid = LayOutParagraph(text, "en", width, *font);
  ASSERT_GE(laid.size(), 2u);
  std::u16string joined;
  for (size_t i = 0; i < laid.size(); ++i) {
    const LaidLine& l = laid[i];
    EXPECT_FALSE(l.Forced);
    EXPECT_LE(l.Width, width * 64);
    if (i > 0) joined += u' ';
    joined += text.substr(l.Begin, l.End - l.Begin);
    if (i + 1 < laid.size()) {
      const LaidLine& next = laid[i + 1];
      size_t wordEnd = text.find(u' ', next.Begin);
      if (wordEnd == std::u16string::npos || wordEnd > next.End) wordEnd = next.End;
      const int withNext =
          TextWidth(std::u16string_view(text).substr(l.Begin, wordEnd - l.Begin), *font);
      EXPECT_GT(withNext, width * 64) << "line " << i + 1 << " could have taken the next word";
    }
  }
  EXPECT_EQ(joined, text);
}

}  // namespace
}  // namespace torvane
