#include "core/form1.h"

namespace torvane {

namespace {
constexpr const char* kSystemFileName = "Save00.dat";
}

bool TForm1::CheckSystemFile() const { return FileExists(DataPath(kSystemFileName)); }

IoStatus TForm1::CreateSystemFile() {
  return WriteBlock(DataPath(kSystemFileName), &SystemState, sizeof SystemState);
}

IoStatus TForm1::ReadSystemFile() {
  return ReadBlock(DataPath(kSystemFileName), &SystemState, sizeof SystemState, true);
}

}  // namespace torvane
