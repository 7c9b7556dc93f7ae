/*
 * Builds two fixed byte images by zeroing a buffer and setting the few bytes that differ.
 */
#include "support/save_files.h"

#include <cstring>

namespace torvane::testing {

std::vector<uint8_t> NewSystemFileBytes() {
  std::vector<uint8_t> bytes(15580, 0);
  const uint8_t settings[] = {0x01, 0x01, 0x0A, 0x00, 0x07, 0x00, 0x0A,
                              0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
  // The 14 bytes of settings from 15566 end exactly at 15580.
  std::memcpy(bytes.data() + 15566, settings, sizeof settings);
  return bytes;
}

std::vector<uint8_t> BlankSlotBytes() {
  std::vector<uint8_t> bytes(1376, 0);
  // Four 0xFF bytes read as -1 in a signed 32-bit field.
  std::memset(bytes.data() + 1032, 0xFF, 4);
  bytes[1292] = 1;
  return bytes;
}

}  // namespace torvane::testing
