/*
 * Reads and writes SystemState as one byte image, and gathers the paths whose interrupted writes
 * need finishing.
 */
#include <vector>

#include "persistence/slot_files.h"

namespace torvane {

IoStatus SlotFiles::FinishInterruptedWrites() {
  std::vector<std::filesystem::path> paths = {files_.SavePath(kSystemFileName)};
  for (int slot = 1; slot <= kQuickSlot; ++slot) {
    paths.push_back(SlotPath(slot));
    // Each slot's picture is listed beside its save, as either write may have been cut off.
    paths.push_back(SaveFilePath(PictureFileName(slot)));
  }
  // Qualified because the member of the same name hides the free function.
  return torvane::FinishInterruptedWrites(paths, writes_);
}

bool SlotFiles::CheckSystemFile() {
  return FileExists(files_.SavePath(kSystemFileName));
}

IoStatus SlotFiles::CreateSystemFile() {
  return WriteBlock(files_.SavePath(kSystemFileName), &records_.SystemState,
                    sizeof records_.SystemState, writes_);
}

IoStatus SlotFiles::ReadSystemFile() {
  return ReadBlock(files_.SavePath(kSystemFileName), &records_.SystemState,
                   sizeof records_.SystemState, true);
}

}  // namespace torvane
