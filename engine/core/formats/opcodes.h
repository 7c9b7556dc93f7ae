// The script instructions: one table of opcodes, their mnemonics and operand
// shapes, read by the interpreter, the loader, torvane-kit and the tests'
// script builders alike. Adding an instruction is a row here and a handler.
#pragma once

#include <cstdint>
#include <string_view>

namespace torvane {

namespace op {
constexpr int16_t kBackground = 0x101;
constexpr int16_t kChara1 = 0x111;
constexpr int16_t kChara2 = 0x112;
constexpr int16_t kUpdate = 0x201;
constexpr int16_t kClearLog = 0x26B;
constexpr int16_t kMessage = 0x301;
constexpr int16_t kSelect = 0x311;
constexpr int16_t kBgm = 0x401;
constexpr int16_t kSe1 = 0x411;
constexpr int16_t kSe2 = 0x412;
constexpr int16_t kAssign = 0x501;
constexpr int16_t kAdd = 0x502;
constexpr int16_t kSub = 0x503;
constexpr int16_t kMul = 0x504;
constexpr int16_t kDiv = 0x505;
constexpr int16_t kMod = 0x506;
constexpr int16_t kRnd = 0x507;
constexpr int16_t kJump = 0x601;
constexpr int16_t kJumpIf = 0x610;  // + comparison digit 1..6
constexpr int16_t kChangeScript = 0x621;
constexpr int16_t kCall = 0x631;
constexpr int16_t kCallIf = 0x640;  // + comparison digit 1..6
constexpr int16_t kCallScript = 0x651;
constexpr int16_t kReturn = 0x661;
constexpr int16_t kWait = 0x701;
constexpr int16_t kTitleMenu = 0x7001;
constexpr int16_t kHalt = 0x7101;
constexpr int16_t kSwitch1 = 0x7C01;
constexpr int16_t kFxSkippable = 0x7C03;
constexpr int16_t kLabel = 0x7E01;
constexpr int16_t kEnd = static_cast<int16_t>(0xFFFF);

// The comparisons of the conditional jumps and calls, by their low digit.
constexpr int kEqual = 1, kNotEqual = 2, kLess = 3, kLessEqual = 4, kGreater = 5, kGreaterEqual = 6;
}  // namespace op

// How an instruction's operands sit in the record: A, B, C as numbers; L a
// label name in C and D; Msg a message number in C; LabelDef the label itself.
enum class OperandShape { None, A, AB, ABC, Msg, LabelDef, L, ABL, AL };

struct OpcodeInfo {
  const char* Mnemonic;
  int16_t Code;
  OperandShape Shape;
};

inline constexpr OpcodeInfo kOpcodes[] = {
    {"bg", op::kBackground, OperandShape::A},
    {"chara1", op::kChara1, OperandShape::AB},
    {"chara2", op::kChara2, OperandShape::AB},
    {"update", op::kUpdate, OperandShape::AB},
    {"clearlog", op::kClearLog, OperandShape::None},
    {"msg", op::kMessage, OperandShape::Msg},
    {"select", op::kSelect, OperandShape::Msg},
    {"bgm", op::kBgm, OperandShape::ABC},
    {"se1", op::kSe1, OperandShape::AB},
    {"se2", op::kSe2, OperandShape::AB},
    {"set", op::kAssign, OperandShape::AB},
    {"add", op::kAdd, OperandShape::AB},
    {"sub", op::kSub, OperandShape::AB},
    {"mul", op::kMul, OperandShape::AB},
    {"div", op::kDiv, OperandShape::AB},
    {"mod", op::kMod, OperandShape::AB},
    {"rnd", op::kRnd, OperandShape::AB},
    {"jump", op::kJump, OperandShape::L},
    {"jeq", op::kJumpIf + op::kEqual, OperandShape::ABL},
    {"jne", op::kJumpIf + op::kNotEqual, OperandShape::ABL},
    {"jlt", op::kJumpIf + op::kLess, OperandShape::ABL},
    {"jle", op::kJumpIf + op::kLessEqual, OperandShape::ABL},
    {"jgt", op::kJumpIf + op::kGreater, OperandShape::ABL},
    {"jge", op::kJumpIf + op::kGreaterEqual, OperandShape::ABL},
    {"goto", op::kChangeScript, OperandShape::AL},
    {"call", op::kCall, OperandShape::L},
    {"calleq", op::kCallIf + op::kEqual, OperandShape::ABL},
    {"callne", op::kCallIf + op::kNotEqual, OperandShape::ABL},
    {"calllt", op::kCallIf + op::kLess, OperandShape::ABL},
    {"callle", op::kCallIf + op::kLessEqual, OperandShape::ABL},
    {"callgt", op::kCallIf + op::kGreater, OperandShape::ABL},
    {"callge", op::kCallIf + op::kGreaterEqual, OperandShape::ABL},
    {"callscript", op::kCallScript, OperandShape::AL},
    {"return", op::kReturn, OperandShape::None},
    {"wait", op::kWait, OperandShape::A},
    {"title", op::kTitleMenu, OperandShape::None},
    {"halt", op::kHalt, OperandShape::None},
    {"switch1", op::kSwitch1, OperandShape::A},
    {"fxskip", op::kFxSkippable, OperandShape::A},
    {"label", op::kLabel, OperandShape::LabelDef},
    {"end", op::kEnd, OperandShape::None},
};

// The row of an opcode or a mnemonic; nullptr when the table has none.
constexpr const OpcodeInfo* FindOpcode(int16_t code) {
  for (const OpcodeInfo& info : kOpcodes) {
    if (info.Code == code) return &info;
  }
  return nullptr;
}

constexpr const OpcodeInfo* FindMnemonic(std::string_view mnemonic) {
  for (const OpcodeInfo& info : kOpcodes) {
    if (mnemonic == info.Mnemonic) return &info;
  }
  return nullptr;
}

}  // namespace torvane
