// Byte layouts of the script archive "SCR.ifx" and the graphics archive
// "GRP.ifx": a 65536-byte index of 2048 entries of 32 bytes, then the bodies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace torvane {

constexpr int kArchiveEntries = 2048;
constexpr size_t kArchiveIndexSize = 65536;
constexpr int kScriptKind = 11;
constexpr int kMaxScriptRecords = 20000;

// One instruction of a script body.
struct ScriptInstr {
  int16_t Op;
  int16_t Flags;  // operand-source bits, see kFlag*
  int16_t A;
  int16_t B;
  int32_t C;
  int32_t D;
};
static_assert(sizeof(ScriptInstr) == 16);
static_assert(offsetof(ScriptInstr, C) == 8);
static_assert(offsetof(ScriptInstr, D) == 12);

// Operand-source bits of ScriptInstr::Flags.
constexpr int16_t kFlagAGame = 0x01, kFlagASys = 0x02;
constexpr int16_t kFlagBGame = 0x04, kFlagBSys = 0x08;
constexpr int16_t kFlagCGame = 0x10, kFlagCSys = 0x20;
constexpr int16_t kFlagDGame = 0x40, kFlagDSys = 0x80;

struct ScrIndexRecord {
  int16_t Kind;  // kScriptKind marks a script
  uint8_t Unused1[2];
  int32_t Offset;
  int32_t Size;
  uint8_t Unused2[20];
};
static_assert(sizeof(ScrIndexRecord) == 32);

struct GrpEntry {
  int16_t Format;  // kGrpBmp or kGrpJpeg; anything else: no picture
  uint8_t Unused1[2];
  int32_t ImageOffset;
  int32_t ImageSize;
  uint8_t Unused2[8];
  int32_t MaskOffset;  // always a BMP file
  int32_t MaskSize;
  uint8_t Unused3[4];
};
static_assert(sizeof(GrpEntry) == 32);
static_assert(offsetof(GrpEntry, MaskOffset) == 20);
constexpr int16_t kGrpBmp = 2;
constexpr int16_t kGrpJpeg = 3;

// Entry n of a raw 65536-byte index.
template <typename Entry>
Entry IndexEntry(const uint8_t* index, int n) {
  Entry e;
  std::memcpy(&e, index + static_cast<size_t>(n) * sizeof(Entry), sizeof(Entry));
  return e;
}

// A label name: eight ASCII characters, blank-padded, the first four in C
// (lowest byte first) and the last four in D.
struct LabelName {
  int32_t C = 0x20202020;
  int32_t D = 0x20202020;
};
LabelName EncodeLabel(const std::string& name);  // at most 8 characters
std::string DecodeLabel(int32_t c, int32_t d);   // trailing blanks kept

}  // namespace torvane
