#include "persistence/slot_files.h"

namespace torvane {

IoStatus SlotFiles::FinishInterruptedWrites() {
  if (IoStatus s = FinishInterruptedWrite(files_.SavePath(kSystemFileName), writes_); !s.ok())
    return s;
  for (int slot = 1; slot <= kQuickSlot; ++slot) {
    if (IoStatus s = FinishInterruptedWrite(SlotPath(slot), writes_); !s.ok()) return s;
    const std::filesystem::path& picture = SaveFilePath(PictureFileName(slot));
    if (IoStatus s = FinishInterruptedWrite(picture, writes_); !s.ok()) return s;
  }
  return {};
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
