/*
 * Packs a label name into the two 32-bit operands of an instruction and back, byte for byte: "AB"
 * gives C = 0x20204241 and D = 0x20202020.
 */
#include "core/formats/archive_format.h"

namespace torvane {

LabelName EncodeLabel(const std::string& name) {
  uint8_t bytes[8];
  std::memset(bytes, ' ', sizeof bytes);
  std::memcpy(bytes, name.data(), name.size() < 8 ? name.size() : 8);
  LabelName label;
  std::memcpy(&label.C, bytes, 4);
  std::memcpy(&label.D, bytes + 4, 4);
  return label;
}

std::string DecodeLabel(int32_t c, int32_t d) {
  char bytes[8];
  std::memcpy(bytes, &c, 4);
  std::memcpy(bytes + 4, &d, 4);
  return std::string(bytes, 8);
}

}  // namespace torvane
