// Script source <-> instruction records. One text file per script, one
// instruction per line; see the README for the language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/formats/archive_format.h"
#include "core/utf16.h"

namespace torvane::kit {

// A fault in a source file, reported as "file:line: message".
struct SourceError {
  std::string File;
  int Line = 0;
  std::string Message;
  std::string Text() const;
};

// A message written inside a script; the builder numbers it and patches C of
// record `Record`.
struct InlineMessage {
  int Record = 0;
  int Line = 0;
  std::vector<std::u16string> Lines;
  std::string Voice;
};

// A literal message number a message or choice instruction names.
struct MessageRef {
  int Line = 0;
  int Number = 0;
};

struct AssembledScript {
  std::vector<ScriptInstr> Records;
  std::vector<int> RecordLines;  // the source line of each record
  std::vector<InlineMessage> InlineMessages;
  std::vector<MessageRef> MessageRefs;
  std::vector<SourceError> Errors;
  bool ok() const { return Errors.empty(); }
};

AssembledScript AssembleScript(std::string_view text, const std::string& fileName);

// A listing that assembles to exactly these records: mnemonics where a record
// fits one, the raw form otherwise.
std::string DisassembleScript(const std::vector<ScriptInstr>& records);

// One record in the listing's form (no newline).
std::string DisassembleInstr(const ScriptInstr& instr);

// The mnemonic of an opcode, or nullptr when the table has none.
const char* OpcodeMnemonic(int16_t op);

// A page line may not end with a carriage return: written back as source it
// would read as part of the line end and be lost.
inline constexpr const char* kTrailingReturn = "text ends with a carriage return";

// Parses a message or voice name written in source: checks shared with the
// message file parser. Returns an empty string when fine, else the reason.
std::string CheckPageLines(const std::vector<std::u16string>& lines);
std::string CheckVoiceName(const std::string& name);

// UTF-8 <-> UTF-16; false on malformed UTF-8.
bool Utf8ToUtf16(std::string_view in, std::u16string& out);

}  // namespace torvane::kit
