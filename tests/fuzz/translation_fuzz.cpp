// Any bytes as a compiled translation, MSG.en.dat beside the fuzz game: the
// head parsed in memory and through the engine's reader, then every page it
// names read and decoded. A page is read only inside the file and after the
// head, and what reads back is the page's text or a fault, never more.
#include <cstddef>
#include <cstdint>

#include "core/errors.h"
#include "core/formats/translation_file.h"
#include "core/translation.h"
#include "fuzz/fuzz_game.h"

using namespace torvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FuzzGame& game = fuzz::FuzzGame::Get();
  const std::span<const uint8_t> bytes(data, size);
  const std::string name = TranslationFileName("en");
  game.WriteFile(name, bytes);

  TranslationSource whole;
  std::string error;
  const bool parsed = ReadTranslationFile(bytes, whole, error);

  Translation t;
  const bool loaded = t.Load(game.GameDir() / name).ok();
  fuzz::Require(!parsed || loaded, "a file that parses whole loads");
  if (!loaded) return 0;
  for (const auto& [n, span] : t.Head().Pages()) {
    fuzz::Require(
        span.Offset >= kTranslationHeaderSize && span.Offset + uint64_t{span.Size} <= size,
        "page " + std::to_string(n) + " lies outside the file");
    std::u16string page;
    try {
      fuzz::Require(t.ReadPage(n, page), "a page in the index reads");
      fuzz::Require(page.size() <= span.Size, "a page decodes to more units than bytes");
    } catch (const EngineFault&) {
      fuzz::Require(!parsed, "a page of a whole good file faults");
    }
  }
  return 0;
}
