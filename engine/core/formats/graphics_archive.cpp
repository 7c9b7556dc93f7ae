/*
 * Reads, checks and builds the graphics archive in memory. The readers fetch an index entry by
 * number and copy the byte range it names once that range is known to fit the file; the checker
 * applies the same range test without copying. The writer appends the pictures behind a zeroed
 * index and fills in their entries as it goes.
 */
#include "core/formats/graphics_archive.h"

#include <cstring>

namespace torvane {

const char* GraphicStatusText(GraphicStatus status) {
  switch (status) {
    case GraphicStatus::Ok:
      return "ok";
    case GraphicStatus::BadNumber:
      return "graphic number outside 0..2047";
    case GraphicStatus::NoPicture:
      return "no picture with this number";
    case GraphicStatus::OutsideFile:
      return "picture lies outside the file";
  }
  return "?";
}

GrpEntry GetGraphicEntry(std::span<const uint8_t> index, int n) {
  GrpEntry e{};
  if (n < 0 || n >= kArchiveEntries) return e;
  if (index.size() < static_cast<size_t>(n + 1) * sizeof(GrpEntry)) return e;
  return IndexEntry<GrpEntry>(index.data(), n);
}

bool RangeInFile(int32_t offset, int32_t size, uint64_t fileSize) {
  // The signs are tested first because a negative value would turn huge in the cast. The sum is
  // 64-bit and cannot wrap; a range that ends exactly at the file's end passes.
  return offset >= 0 && size >= 0 &&
         static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) <= fileSize;
}

GraphicStatus CheckGraphicEntry(std::span<const uint8_t> index, int n, uint64_t fileSize,
                                bool withMask) {
  if (n < 0 || n >= kArchiveEntries) return GraphicStatus::BadNumber;
  const GrpEntry e = GetGraphicEntry(index, n);
  if (e.Format != kGrpBmp && e.Format != kGrpJpeg) return GraphicStatus::NoPicture;
  if (!RangeInFile(e.ImageOffset, e.ImageSize, fileSize)) return GraphicStatus::OutsideFile;
  if (withMask && !RangeInFile(e.MaskOffset, e.MaskSize, fileSize)) {
    return GraphicStatus::OutsideFile;
  }
  return GraphicStatus::Ok;
}

namespace {

bool CopyRange(std::span<const uint8_t> archive, int32_t offset, int32_t size,
               std::vector<uint8_t>& out) {
  out.clear();
  if (!RangeInFile(offset, size, archive.size())) return false;
  out.assign(archive.begin() + offset, archive.begin() + offset + size);
  return true;
}

}  // namespace

bool ReadGraphicImage(std::span<const uint8_t> archive, int n, std::vector<uint8_t>& out) {
  const GrpEntry e = GetGraphicEntry(archive, n);
  return CopyRange(archive, e.ImageOffset, e.ImageSize, out);
}

bool ReadGraphicMask(std::span<const uint8_t> archive, int n, std::vector<uint8_t>& out) {
  // An entry without a mask has offset and size zero, which passes the range test: the result is
  // then true with `out` empty.
  const GrpEntry e = GetGraphicEntry(archive, n);
  return CopyRange(archive, e.MaskOffset, e.MaskSize, out);
}

std::vector<uint8_t> WriteGraphicsArchive(const std::map<int, GraphicItem>& graphics) {
  std::vector<uint8_t> out(kArchiveIndexSize, 0);
  auto append = [&out](const std::vector<uint8_t>& bytes) {
    // Taken before the insert, so it is where the bytes will start: 65536 for the first picture.
    const auto at = static_cast<int32_t>(out.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return at;
  };
  for (const auto& [n, item] : graphics) {
    if (n < 0 || n >= kArchiveEntries) continue;
    GrpEntry e{};
    e.Format = item.Format;
    e.ImageSize = static_cast<int32_t>(item.Image.size());
    e.ImageOffset = append(item.Image);
    if (!item.Mask.empty()) {
      e.MaskSize = static_cast<int32_t>(item.Mask.size());
      e.MaskOffset = append(item.Mask);
    }
    // Stored only after the appends, which may move the buffer; the address is therefore taken
    // afresh here.
    std::memcpy(out.data() + static_cast<size_t>(n) * sizeof e, &e, sizeof e);
  }
  return out;
}

}  // namespace torvane
