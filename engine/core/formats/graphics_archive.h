// The graphics archive "GRP.ifx": a 65536-byte index of 2048 GrpEntry records
// (entry n at n * 32), then the pictures, each a whole BMP or JPEG file, and
// the masks, always BMP files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "core/formats/archive_format.h"

namespace torvane {

enum class GraphicStatus {
  Ok,
  BadNumber,    // outside 0 .. 2047
  NoPicture,    // Format is neither BMP nor JPEG
  OutsideFile,  // the picture or its mask lies (partly) outside the file
};
const char* GraphicStatusText(GraphicStatus status);

// Entry n of a raw index; an all-zero entry when the index is too short.
GrpEntry GetGraphicEntry(std::span<const uint8_t> index, int n);

// Whether a byte range of an entry lies inside a file of `fileSize` bytes.
bool RangeInFile(int32_t offset, int32_t size, uint64_t fileSize);

// Checks the image range of entry n (and the mask range when `withMask`, as
// the character and frame loads read it whatever the format).
GraphicStatus CheckGraphicEntry(std::span<const uint8_t> index, int n, uint64_t fileSize,
                                bool withMask);

// One picture to store: the bytes of a whole BMP or JPEG file, and optionally
// the bytes of a BMP mask.
struct GraphicItem {
  int16_t Format = kGrpBmp;
  std::vector<uint8_t> Image{};
  std::vector<uint8_t> Mask{};  // empty: the entry has no mask
};

// The bytes of an entry's image or mask, when they lie inside the file.
bool ReadGraphicImage(std::span<const uint8_t> archive, int n, std::vector<uint8_t>& out);
bool ReadGraphicMask(std::span<const uint8_t> archive, int n, std::vector<uint8_t>& out);

// Builds the archive: pictures in ascending number, each image followed by its
// mask; entries without a mask have zero mask offset and size; unused index
// bytes are zero. Numbers outside 0 .. 2047 are ignored.
std::vector<uint8_t> WriteGraphicsArchive(const std::map<int, GraphicItem>& graphics);

}  // namespace torvane
