// Any text as messages.txt: what parses must format and parse again to the
// same pages and voices, and come back unchanged from the message file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/formats/message_file.h"
#include "fuzz/fuzz_game.h"
#include "project.h"

using namespace torvane;

namespace {

// Both maps are keyed by message number, but Voices has a key only for a message that names a
// voice.
struct Parsed {
  std::map<int, std::vector<std::u16string>> Pages;
  std::map<int, std::string> Voices;
};

// Any error refuses the whole text: only the first is kept, and `out` is left as it was. On
// success pages are added without clearing `out`, so each call here gets a fresh Parsed.
bool Parse(std::string_view text, Parsed& out, std::string& firstError) {
  std::map<int, kit::MessageSource> sources;
  std::vector<kit::SourceError> errors;
  kit::ParseMessages(text, "messages.txt", sources, errors);
  if (!errors.empty()) {
    firstError = errors.front().Text();
    return false;
  }
  for (auto& [n, source] : sources) {
    out.Pages[n] = source.Lines;
    if (!source.Voice.empty()) out.Voices[n] = source.Voice;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Parsed first;
  std::string error;
  // The input has no terminating zero, so the view carries its length. Refused text ends the run
  // without a failure.
  if (!Parse({reinterpret_cast<const char*>(data), size}, first, error)) return 0;

  const std::string formatted = kit::FormatMessages(first.Pages, first.Voices);
  Parsed again;
  fuzz::Require(Parse(formatted, again, error),
                "the formatted pages do not parse: " + error + "\n" + formatted);
  fuzz::Require(again.Pages == first.Pages && again.Voices == first.Voices,
                "the formatted pages parse to other pages:\n" + formatted);

  // Only the pages go into this file, so the voices are checked by the text round trip alone.
  const std::vector<uint8_t> file = WriteMessageFile(first.Pages);
  for (const auto& [n, lines] : first.Pages) {
    std::vector<std::u16string> read;
    fuzz::Require(ReadMessagePage(file, n, read) && read == lines,
                  "message " + std::to_string(n) + " does not come back from the file");
  }
  return 0;
}
