#include "assembler.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/formats/opcodes.h"

namespace torvane::kit {

std::string SourceError::Text() const {
  return File + ":" + std::to_string(Line) + ": " + Message;
}

namespace {

// Field numbers 0..3 are A, B, C, D; their game and system bits.
int16_t GameBit(int field) {
  return static_cast<int16_t>(1 << (2 * field));
}
int16_t SysBit(int field) {
  return static_cast<int16_t>(2 << (2 * field));
}

bool IsLabelChar(char c) {
  return c > 0x20 && c < 0x7F && c != ';' && c != '"' && c != ':';
}

struct Token {
  std::string Text;
  bool Quoted = false;
};

// Splits a line into tokens; `;` starts a comment outside quotes.
bool Tokenize(std::string_view line, std::vector<Token>& out, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == ';') {
      break;
    } else if (c == '"') {
      Token t;
      t.Quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          t.Text += line[i + 1];
          i += 2;
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          t.Text += line[i++];
        }
      }
      if (!closed) {
        error = "unterminated string";
        return false;
      }
      out.push_back(std::move(t));
    } else {
      Token t;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
             line[i] != ';' && line[i] != '"') {
        t.Text += line[i++];
      }
      out.push_back(std::move(t));
    }
  }
  return true;
}

std::optional<int64_t> ParseInt(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size() || v > 0xFFFFFFFFull) return std::nullopt;
  return neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

// One operand: a number, or a variable gN / sN / sgN (SysVar[GameVar[N]]).
struct Operand {
  int64_t Value = 0;
  bool Game = false;
  bool Sys = false;
};

bool ParseOperand(const Token& tok, bool wide, Operand& out, std::string& error) {
  std::string_view s = tok.Text;
  if (tok.Quoted) {
    error = "a string is not an operand here";
    return false;
  }
  if (s.starts_with("sg")) {
    out.Game = out.Sys = true;
    s.remove_prefix(2);
  } else if (s.starts_with("g")) {
    out.Game = true;
    s.remove_prefix(1);
  } else if (s.starts_with("s")) {
    out.Sys = true;
    s.remove_prefix(1);
  }
  const auto v = ParseInt(s);
  if (!v) {
    error = "bad operand '" + tok.Text + "'";
    return false;
  }
  if (out.Game || out.Sys) {
    if (*v < 1 || *v > 512) {
      error = "variable number outside 1..512: '" + tok.Text + "'";
      return false;
    }
  } else if (wide ? (*v < INT32_MIN || *v > static_cast<int64_t>(UINT32_MAX))
                  : (*v < INT16_MIN || *v > static_cast<int64_t>(UINT16_MAX))) {
    error = "value out of range: '" + tok.Text + "'";
    return false;
  }
  out.Value = *v;
  return true;
}

bool ParseLabelName(const Token& tok, LabelName& out, std::string& error) {
  if (tok.Quoted || tok.Text.empty()) {
    error = "expected a label name";
    return false;
  }
  if (tok.Text.size() > 8) {
    error = "label name longer than 8 characters: '" + tok.Text + "'";
    return false;
  }
  for (char c : tok.Text) {
    if (!IsLabelChar(c)) {
      error = "label name must be printable ASCII: '" + tok.Text + "'";
      return false;
    }
  }
  out = EncodeLabel(tok.Text);
  return true;
}

void SetField(ScriptInstr& r, int field, const Operand& o) {
  switch (field) {
    case 0:
      r.A = static_cast<int16_t>(o.Value);
      break;
    case 1:
      r.B = static_cast<int16_t>(o.Value);
      break;
    case 2:
      r.C = static_cast<int32_t>(o.Value);
      break;
    default:
      r.D = static_cast<int32_t>(o.Value);
      break;
  }
  if (o.Game) r.Flags = static_cast<int16_t>(r.Flags | GameBit(field));
  if (o.Sys) r.Flags = static_cast<int16_t>(r.Flags | SysBit(field));
}

// How many numeric operands precede a label, and where they go.
int ValueCount(OperandShape s) {
  switch (s) {
    case OperandShape::A:
    case OperandShape::AL:
      return 1;
    case OperandShape::AB:
    case OperandShape::ABL:
      return 2;
    case OperandShape::ABC:
      return 3;
    default:
      return 0;
  }
}

bool HasLabel(OperandShape s) {
  return s == OperandShape::L || s == OperandShape::ABL || s == OperandShape::AL;
}

}  // namespace

bool Utf8ToUtf16(std::string_view in, std::u16string& out) {
  out.clear();
  size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<uint8_t>(in[i]);
    uint32_t cp;
    int extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      return false;
    }
    if (extra > 0 && i + extra >= in.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<uint8_t>(in[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += extra + 1;
  }
  return true;
}

std::string CheckPageLines(const std::vector<std::u16string>& lines) {
  if (lines.size() > 4) {
    return "page has " + std::to_string(lines.size()) + " lines, at most 4 fit";
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() > 27) {
      return "line " + std::to_string(i + 1) + " has " + std::to_string(lines[i].size()) +
             " UTF-16 units, at most 27 are shown";
    }
    if (lines[i].find(u'\0') != std::u16string::npos) {
      return "line " + std::to_string(i + 1) + " holds a zero character";
    }
    if (!lines[i].empty() && lines[i].back() == u'\r') {
      return "line " + std::to_string(i + 1) + ": " + kTrailingReturn;
    }
  }
  return {};
}

std::string CheckVoiceName(const std::string& name) {
  if (name.empty() || name.size() > 8) return "voice name must have 1 to 8 characters";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '/' || c == '\\' || c == ':' || c == '.') {
      return "voice name must be printable ASCII without separators or dots: '" + name + "'";
    }
  }
  return {};
}

namespace {

// Assembles a script line by line. Each line's steps report their faults
// and say whether a record came of the line; a line with a fault adds none,
// so the records keep the numbers the other lines give them.
class ScriptAssembler {
 public:
  explicit ScriptAssembler(const std::string& fileName) : fileName_(fileName) {}

  AssembledScript Run(std::string_view text) {
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t eol = text.find('\n', pos);
      if (eol == std::string_view::npos) eol = text.size();
      ++lineNo_;
      Line(text.substr(pos, eol - pos));
      pos = eol + 1;
    }
    return std::move(out_);
  }

 private:
  void Fail(const std::string& message) { out_.Errors.push_back({fileName_, lineNo_, message}); }

  void Line(std::string_view line) {
    std::vector<Token> toks;
    std::string error;
    if (!Tokenize(line, toks, error)) {
      Fail(error);
      return;
    }
    if (toks.empty()) return;
    ScriptInstr r{};
    bool made = false;
    if (toks.size() == 1 && !toks[0].Quoted && toks[0].Text.size() > 1 &&
        toks[0].Text.back() == ':') {
      made = ShortLabel(toks[0], r);
    } else if (!toks[0].Quoted && toks[0].Text == "raw") {
      made = Raw(toks, r);
    } else {
      made = Mnemonic(toks, r);
    }
    if (made) Add(r);
  }

  void Add(const ScriptInstr& r) {
    if (out_.Records.size() == static_cast<size_t>(kMaxScriptRecords) && !tooLong_) {
      Fail("script has more than 20000 records");
      tooLong_ = true;
    }
    out_.Records.push_back(r);
    out_.RecordLines.push_back(lineNo_);
  }

  // "NAME:" alone defines a label, like "label NAME".
  bool ShortLabel(const Token& tok, ScriptInstr& r) {
    r.Op = op::kLabel;
    return LabelOperand(Token{tok.Text.substr(0, tok.Text.size() - 1), false}, r);
  }

  // "raw op flags a b c d": the six fields as written.
  bool Raw(const std::vector<Token>& toks, ScriptInstr& r) {
    if (toks.size() != 7) {
      Fail("raw takes 6 values: op flags a b c d");
      return false;
    }
    int64_t v[6];
    for (int k = 0; k < 6; ++k) {
      const auto p = toks[k + 1].Quoted ? std::nullopt : ParseInt(toks[k + 1].Text);
      const bool wide = k >= 4;
      if (!p || (wide ? (*p < INT32_MIN || *p > static_cast<int64_t>(UINT32_MAX))
                      : (*p < INT16_MIN || *p > static_cast<int64_t>(UINT16_MAX)))) {
        Fail("bad raw value '" + toks[k + 1].Text + "'");
        return false;
      }
      v[k] = *p;
    }
    r.Op = static_cast<int16_t>(v[0]);
    r.Flags = static_cast<int16_t>(v[1]);
    r.A = static_cast<int16_t>(v[2]);
    r.B = static_cast<int16_t>(v[3]);
    r.C = static_cast<int32_t>(v[4]);
    r.D = static_cast<int32_t>(v[5]);
    return true;
  }

  bool Mnemonic(const std::vector<Token>& toks, ScriptInstr& r) {
    const OpcodeInfo* info = toks[0].Quoted ? nullptr : FindMnemonic(toks[0].Text);
    if (!info) {
      Fail("unknown mnemonic '" + toks[0].Text + "'");
      return false;
    }
    r.Op = info->Code;
    const std::vector<Token> args(toks.begin() + 1, toks.end());
    if (info->Shape == OperandShape::Msg) return MessageOperands(*info, args, r);
    if (info->Shape == OperandShape::LabelDef) {
      if (args.size() != 1) {
        Fail("label takes one name");
        return false;
      }
      return LabelOperand(args[0], r);
    }
    return ValueOperands(*info, args, r);
  }

  // A message or choice instruction: quoted lines written in place, or one
  // message number.
  bool MessageOperands(const OpcodeInfo& info, const std::vector<Token>& args, ScriptInstr& r) {
    if (!args.empty() && args[0].Quoted) return InlinePage(args);
    if (args.size() != 1) {
      Fail(std::string(info.Mnemonic) + " takes a message number or quoted lines");
      return false;
    }
    Operand o;
    std::string error;
    if (!ParseOperand(args[0], true, o, error)) {
      Fail(error);
      return false;
    }
    SetField(r, 2, o);
    if (!o.Game && !o.Sys && o.Value != 0) {
      out_.MessageRefs.push_back({lineNo_, static_cast<int>(o.Value)});
    }
    return true;
  }

  // Quoted lines and an optional voice=NAME: a page the builder numbers.
  // Every bad voice name is reported; text that is no UTF-8 ends the line.
  bool InlinePage(const std::vector<Token>& args) {
    InlineMessage m;
    m.Record = static_cast<int>(out_.Records.size());
    m.Line = lineNo_;
    bool good = true;
    for (const auto& a : args) {
      if (a.Quoted) {
        std::u16string u;
        if (!Utf8ToUtf16(a.Text, u)) {
          Fail("text is not valid UTF-8");
          return false;
        }
        m.Lines.push_back(std::move(u));
      } else if (a.Text.starts_with("voice=")) {
        m.Voice = a.Text.substr(6);
        const std::string why = CheckVoiceName(m.Voice);
        if (!why.empty()) {
          Fail(why);
          good = false;
        }
      } else {
        Fail("expected a quoted line or voice=NAME, not '" + a.Text + "'");
        good = false;
      }
    }
    if (!good) return false;
    const std::string why = CheckPageLines(m.Lines);
    if (!why.empty()) {
      Fail(why);
      return false;
    }
    out_.InlineMessages.push_back(std::move(m));
    return true;
  }

  // Numbers or variables for A, B (and C), then a label when the shape has one.
  bool ValueOperands(const OpcodeInfo& info, const std::vector<Token>& args, ScriptInstr& r) {
    const int values = ValueCount(info.Shape);
    const size_t want = static_cast<size_t>(values) + (HasLabel(info.Shape) ? 1 : 0);
    if (args.size() != want) {
      Fail(std::string(info.Mnemonic) + " takes " + std::to_string(want) + " operand" +
           (want == 1 ? "" : "s"));
      return false;
    }
    std::string error;
    for (int k = 0; k < values; ++k) {
      Operand o;
      if (!ParseOperand(args[k], k >= 2, o, error)) {
        Fail(error);
        return false;
      }
      SetField(r, k, o);
    }
    return !HasLabel(info.Shape) || LabelOperand(args[values], r);
  }

  // A label name into C and D.
  bool LabelOperand(const Token& tok, ScriptInstr& r) {
    LabelName label;
    std::string error;
    if (!ParseLabelName(tok, label, error)) {
      Fail(error);
      return false;
    }
    r.C = label.C;
    r.D = label.D;
    return true;
  }

  const std::string& fileName_;
  AssembledScript out_;
  int lineNo_ = 0;
  bool tooLong_ = false;
};

}  // namespace

AssembledScript AssembleScript(std::string_view text, const std::string& fileName) {
  return ScriptAssembler(fileName).Run(text);
}

const char* OpcodeMnemonic(int16_t op) {
  const OpcodeInfo* info = FindOpcode(op);
  return info ? info->Mnemonic : nullptr;
}

namespace {

// The label name of C, D when it reads back exactly, else nothing.
std::optional<std::string> LabelOf(int32_t c, int32_t d) {
  std::string name = DecodeLabel(c, d);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return std::nullopt;
  for (char ch : name) {
    if (!IsLabelChar(ch)) return std::nullopt;
  }
  const LabelName back = EncodeLabel(name);
  if (back.C != c || back.D != d) return std::nullopt;
  return name;
}

// A field written the way ParseOperand reads it, or nothing when the flag bits
// cannot be written (a variable number outside 1..512).
std::optional<std::string> OperandText(int64_t value, int16_t flags, int field) {
  const bool g = flags & GameBit(field);
  const bool s = flags & SysBit(field);
  if (g || s) {
    if (value < 1 || value > 512) return std::nullopt;
    return std::string(g && s ? "sg" : g ? "g" : "s") + std::to_string(value);
  }
  return std::to_string(value);
}

std::string RawText(const ScriptInstr& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "raw 0x%04X 0x%02X %d %d %d %d", static_cast<uint16_t>(r.Op),
                static_cast<uint16_t>(r.Flags), r.A, r.B, r.C, r.D);
  return buf;
}

}  // namespace

std::string DisassembleInstr(const ScriptInstr& r) {
  const OpcodeInfo* info = FindOpcode(r.Op);
  if (!info) return RawText(r);
  const int64_t fields[4] = {r.A, r.B, r.C, r.D};
  std::string text = info->Mnemonic;
  uint16_t allowed = 0;  // flag bits the mnemonic form can express
  bool used[4] = {false, false, false, false};
  std::vector<std::string> parts;
  auto value = [&](int field) {
    used[field] = true;
    allowed |= static_cast<uint16_t>(GameBit(field) | SysBit(field));
    auto t = OperandText(fields[field], r.Flags, field);
    if (!t) return false;
    parts.push_back(*t);
    return true;
  };
  auto label = [&]() {
    used[2] = used[3] = true;
    auto name = LabelOf(r.C, r.D);
    if (!name) return false;
    parts.push_back(*name);
    return true;
  };
  bool fits = true;
  switch (info->Shape) {
    case OperandShape::None:
      break;
    case OperandShape::A:
      fits = value(0);
      break;
    case OperandShape::AB:
      fits = value(0) && value(1);
      break;
    case OperandShape::ABC:
      fits = value(0) && value(1) && value(2);
      break;
    case OperandShape::Msg:
      fits = value(2);
      break;
    case OperandShape::LabelDef:
    case OperandShape::L:
      fits = label();
      break;
    case OperandShape::ABL:
      fits = value(0) && value(1) && label();
      break;
    case OperandShape::AL:
      fits = value(0) && label();
      break;
  }
  if (static_cast<uint16_t>(r.Flags) & ~allowed) fits = false;
  for (int f = 0; f < 4; ++f) {
    if (!used[f] && fields[f] != 0) fits = false;
  }
  if (!fits) return RawText(r);
  for (const auto& p : parts) text += " " + p;
  return text;
}

std::string DisassembleScript(const std::vector<ScriptInstr>& records) {
  std::string out;
  for (const auto& r : records) {
    if (r.Op == op::kLabel && DisassembleInstr(r).starts_with("label ")) {
      out += DisassembleInstr(r) + "\n";
    } else {
      out += "  " + DisassembleInstr(r) + "\n";
    }
  }
  return out;
}

}  // namespace torvane::kit
