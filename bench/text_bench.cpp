// DrawSmoothText for a full 25-character line and a whole 4-line page (two
// surfaces per line, as CreateMessage draws), against the same steps taken
// literally with no glyph cache. Beside them, a translated page of four full
// lines laid out as a paragraph (ICU's line breaks at the proportional
// face's advances), against summing its advances alone.
#include <benchmark/benchmark.h>

#include <string>

#include "core/layout.h"
#include "support/grp_fixture.h"
#include "text/ansi_text.h"
#include "text/msg_font.h"
#include "text/paragraph_layout.h"
#include "text/proportional_font.h"
#include "text/smooth_text.h"

namespace torvane {
namespace {

using DrawFn = void (*)(Surface&, int, int, const std::string&, MsgFontFace&);

// The face is opened on the first call and kept for the whole run. If opening fails, the pointer
// still refers to an unopened face with no height or colour set, so callers test IsOpen() before
// they draw.
MsgFontFace& Font() {
  static MsgFontFace* font = [] {
    auto* f = new MsgFontFace;
    std::string error;
    if (!f->Open(error)) return f;
    f->Height = 24;
    f->Color = kTextWhite;
    return f;
  }();
  return *font;
}

const std::string kLines[4] = {
    ToAnsi(u"春の日差しが窓から差し込み、机の上の本を照らしていた。"),
    ToAnsi(u"「おはよう。今日はずいぶん早いんだね」と彼女は言った。"),
    ToAnsi(u"僕は少し考えてから、黙って頷き、鞄を肩にかけ直した。"),
    ToAnsi(u"外では鳥が鳴き、遠くの踏切の音がかすかに聞こえていた。"),
};

// Testing the font before the loop also gets it opened outside the timed part. The canvas is not
// restored between passes, so each draw after the first blends over text already there.
void BM_Line(benchmark::State& st, DrawFn draw) {
  if (!Font().IsOpen()) {
    st.SkipWithError("no Japanese face");
    return;
  }
  Surface canvas = testing::PatternPicture(640, 120, 1);
  // The count is in bytes: at two bytes a character, 50 bytes end exactly after the 25th, while an
  // odd count would cut one in half.
  const std::string line = kLines[0].substr(0, 50);  // 25 full-width characters
  for (auto _ : st) {
    draw(canvas, 32, 10, line, Font());
    benchmark::ClobberMemory();
  }
}

void BM_Page(benchmark::State& st, DrawFn draw) {
  if (!Font().IsOpen()) {
    st.SkipWithError("no Japanese face");
    return;
  }
  Surface main = testing::PatternPicture(640, 120, 1),
          floating = testing::PatternPicture(640, 120, 2);
  for (auto _ : st) {
    for (int i = 0; i < 4; ++i) {
      // The rows start at y = 10, 35, 60 and 85, so the last 24-pixel line ends at 109, inside the
      // 120-pixel surface.
      draw(main, 32, 25 * (i + 1) - 15, kLines[i], Font());
      draw(floating, 32, 25 * (i + 1) - 15, kLines[i], Font());
    }
    benchmark::ClobberMemory();
  }
}

// release() hands the face to a static pointer that is never freed. A failed open leaves null,
// which is kept and not tried again, so callers must check for it.
ProportionalFont* EnglishFace() {
  static ProportionalFont* face = [] {
    std::string error;
    return ProportionalFont::Open("en", layout::kTranslatedTextPx, "", error).release();
  }();
  return face;
}

// The text holds no line feeds, so any line breaks come from the layout.
const std::u16string kEnglishPage =
    u"Nanami: \u201COn the days you came, the bus took the long way round. That was her "
    u"letters too. So you should write the rest of it, Minato. I kept the paper for you, "
    u"the blue kind she liked.\u201D";

void BM_TranslatedPage(benchmark::State& st, bool layOut) {
  ProportionalFont* face = EnglishFace();
  if (!face) {
    st.SkipWithError("no face for English");
    return;
  }
  for (auto _ : st) {
    if (layOut) {
      benchmark::DoNotOptimize(
          LayOutParagraph(kEnglishPage, "en", layout::kTranslatedPageWidth, *face));
    } else {
      // This measures the same text with the same face but without line breaking, so the gap
      // between the two timings is what the layout adds.
      benchmark::DoNotOptimize(TextWidth(kEnglishPage, *face));
    }
  }
}

BENCHMARK_CAPTURE(BM_Line, Cached, &DrawSmoothText)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Line, Reference, &DrawSmoothTextRef)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Page, Cached, &DrawSmoothText)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Page, Reference, &DrawSmoothTextRef)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TranslatedPage, LaidOut, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TranslatedPage, AdvancesOnly, false)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torvane

BENCHMARK_MAIN();
