// Any text as graphics.txt, in the fuzz game's project: what parses must go
// into the archive so that every entry lies inside it and the engine's own
// decoders read each picture and its mask, of the picture's size.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/formats/graphics_archive.h"
#include "fuzz/fuzz_game.h"
#include "graphics/picture_decode.h"
#include "project.h"

using namespace torvane;

namespace {

// The pixels of every "solid:RRGGBB:WxH" the text asks for, or more than any
// budget when a size does not fit the count.
int64_t SolidPixels(std::string_view text) {
  int64_t total = 0;
  for (size_t at = text.find("solid:"); at != std::string_view::npos;
       at = text.find("solid:", at + 1)) {
    const size_t colon = text.find(':', at + 6);
    if (colon == std::string_view::npos) break;
    const char* p = text.data() + colon + 1;
    const char* end = text.data() + text.size();
    int64_t w = 0, h = 0;
    auto [afterW, ecW] = std::from_chars(p, end, w);
    if (ecW == std::errc::result_out_of_range) return INT64_MAX;
    if (ecW != std::errc() || afterW == end || *afterW != 'x') continue;
    auto [afterH, ecH] = std::from_chars(afterW + 1, end, h);
    if (ecH == std::errc::result_out_of_range) return INT64_MAX;
    if (ecH != std::errc() || w <= 0 || h <= 0) continue;
    if (w > (INT64_MAX - total) / h) return INT64_MAX;
    total += w * h;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A picture may be any file of the machine, such as a device that never
  // ends: the fuzzer stays inside the project. And the kit holds every
  // picture in memory, so many large plain pictures are a large project, not
  // a fault.
  if (text.find("..") != std::string_view::npos || text.find('/') == 0 ||
      text.find(" /") != std::string_view::npos || text.find("\t/") != std::string_view::npos ||
      text.find("\n/") != std::string_view::npos || text.find("=/") != std::string_view::npos ||
      SolidPixels(text) > 1 << 20) {
    return -1;
  }

  const fuzz::FuzzGame& game = fuzz::FuzzGame::Get();
  std::map<int, GraphicItem> graphics;
  std::vector<kit::SourceError> errors;
  kit::ParseGraphics(text, "graphics.txt", game.ProjectDir(), graphics, errors);
  if (!errors.empty()) return 0;

  const std::vector<uint8_t> archive = WriteGraphicsArchive(graphics);
  for (const auto& [n, item] : graphics) {
    const std::string which = "graphic " + std::to_string(n);
    const bool withMask = !item.Mask.empty();
    fuzz::Require(CheckGraphicEntry(archive, n, archive.size(), withMask) == GraphicStatus::Ok,
                  which + ": the entry does not check");
    std::vector<uint8_t> bytes;
    fuzz::Require(ReadGraphicImage(archive, n, bytes) && bytes == item.Image,
                  which + ": the picture does not come back");
    Surface picture, mask;
    std::string error;
    const bool decoded = item.Format == kGrpJpeg
                             ? DecodeJpeg(bytes.data(), bytes.size(), picture, error)
                             : DecodeBmp(bytes.data(), bytes.size(), picture, error);
    fuzz::Require(decoded, which + ": the engine cannot decode the picture: " + error);
    if (!withMask) continue;
    fuzz::Require(ReadGraphicMask(archive, n, bytes) && bytes == item.Mask,
                  which + ": the mask does not come back");
    fuzz::Require(DecodeBmp(bytes.data(), bytes.size(), mask, error),
                  which + ": the engine cannot decode the mask: " + error);
    fuzz::Require(mask.Width() == picture.Width() && mask.Height() == picture.Height(),
                  which + ": the mask's size differs from the picture's");
  }
  return 0;
}
