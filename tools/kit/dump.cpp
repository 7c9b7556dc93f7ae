/*
 * Turns game data files into text listings or into project sources. Both entry points go through
 * DetectKind, which picks the routine once the whole file is in memory. A listing describes
 * damaged entries where it meets them and carries on, while the project export writes only scripts
 * and pictures it could read and keeps message and voice problems as ';' lines. The two outputs
 * share MessagePages, VoiceListing and the script disassembler, so a change to one of these
 * changes both.
 */
#include "dump.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "assembler.h"
#include "core/formats/graphics_archive.h"
#include "core/formats/message_file.h"
#include "core/formats/script_archive.h"
#include "core/formats/voice_table.h"
#include "core/records.h"
#include "image_io.h"
#include "project.h"

namespace fs = std::filesystem;

namespace torvane::kit {

namespace {

// Takes its argument by value, so the caller's string keeps its case.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), ::tolower);
  return s;
}

// Puts the path into the error text, so callers can hand `error` on unchanged.
bool ReadAll(const fs::path& path, std::vector<uint8_t>& out, std::string& error) {
  if (!ReadBinaryFile(path, out)) {
    error = path.string() + ": cannot read";
    return false;
  }
  return true;
}

bool WriteText(const fs::path& path, const std::string& text, std::string& error) {
  std::error_code ec;
  // An ofstream does not create missing folders. The error code is not looked at because a folder
  // that could not be made shows up as a failed open below.
  fs::create_directories(path.parent_path(), ec);
  // Binary mode keeps "\n" as one byte on Windows too, and WriteBytes relies on that to pass image
  // data through unchanged.
  std::ofstream out(path, std::ios::binary);
  out << text;
  // A failed open sets the stream's fail state and turns the insertion into a no-op, so this test
  // covers that case as well.
  if (!out) {
    error = path.string() + ": cannot write";
    return false;
  }
  return true;
}

// The string serves only as a byte container. Zero bytes survive because the stream writes the
// string by its size, not up to a terminator.
bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  return WriteText(path, std::string(bytes.begin(), bytes.end()), error);
}

std::string Hex(uint32_t v) {
  // The longest result, "0x" with eight digits and the terminator, takes 11 bytes.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

// "1-3 7 9-10" for the set members of a flag table.
template <typename Pred>
std::string Ranges(int first, int last, Pred set) {
  std::string out;
  for (int i = first; i <= last; ++i) {
    if (!set(i)) continue;
    // Stretches j to the end of the run that starts at i. With 1, 2, 3 and 7 set, i = 1 moves j to
    // 3 and "1-3" is written; setting i to j then lets the loop go on at 4. A lone 7 leaves j
    // equal to i and prints without a dash.
    int j = i;
    while (j + 1 <= last && set(j + 1)) ++j;
    if (!out.empty()) out += " ";
    out += std::to_string(i);
    if (j > i) out += "-" + std::to_string(j);
    i = j;
  }
  return out.empty() ? "none" : out;
}

// `base` is the field's offset in its record, so the printed positions count from the start of the
// file: base 20 with p[1] = 5 gives " @21=0x5". Each item starts with a space, which lets callers
// join the results of several fields directly.
std::string NonZeroBytes(const uint8_t* p, size_t n, size_t base) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (p[i]) out += " @" + std::to_string(base + i) + "=" + Hex(p[i]);
  }
  return out;
}

void DumpScripts(const std::vector<uint8_t>& file, std::ostream& out) {
  bool complete = true;
  const auto reports = CheckScriptArchive(file, &complete);
  if (!complete) out << "; index shorter than 65536 bytes\n";
  for (const auto& r : reports) {
    out << ";; script " << r.Number << ": ";
    // A bad entry shows its raw offset and size in place of a body, and the listing goes on with
    // the next script.
    if (r.Entry.Status != ScriptEntryStatus::Ok) {
      out << ScriptEntryStatusText(r.Entry.Status) << " (offset " << r.Entry.Offset << ", size "
          << r.Entry.Size << ")\n";
      continue;
    }
    out << r.Entry.Records() << " records at offset " << r.Entry.Offset << "\n";
    std::vector<ScriptInstr> body;
    // Only entries with status Ok get this far, so the result is not tested.
    ReadScriptBody(file, r.Number, body);
    out << DisassembleScript(body) << "\n";
  }
}

void DumpGraphics(const std::vector<uint8_t>& file, std::ostream& out) {
  if (file.size() < kArchiveIndexSize) out << "; index shorter than 65536 bytes\n";
  for (int n = 0; n < kArchiveEntries; ++n) {
    const GrpEntry e = GetGraphicEntry(file, n);
    // An index slot with all four of these fields at zero counts as unused and gets no line.
    if (e.Format == 0 && e.ImageOffset == 0 && e.ImageSize == 0 && e.MaskSize == 0) continue;
    out << n << " ";
    out << (e.Format == kGrpBmp    ? "bmp"
            : e.Format == kGrpJpeg ? "jpeg"
                                   : "format " + std::to_string(e.Format));
    out << " image " << e.ImageOffset << "+" << e.ImageSize;
    // These three are used for the picture and again for its mask. A failure is written into the
    // entry's own line, so one bad picture does not end the listing.
    std::vector<uint8_t> bytes;
    Image img;
    std::string why;
    if (!ReadGraphicImage(file, n, bytes)) {
      out << " (outside the file)";
    } else if (DecodeImage(bytes, img, why)) {
      out << " " << img.Width << "x" << img.Height;
    } else {
      out << " (" << why << ")";
    }
    // Either field is enough, so a mask offset with size zero is still shown.
    if (e.MaskSize != 0 || e.MaskOffset != 0) {
      out << " mask " << e.MaskOffset << "+" << e.MaskSize;
      if (!ReadGraphicMask(file, n, bytes)) {
        out << " (outside the file)";
      } else if (DecodeImage(bytes, img, why)) {
        out << " " << img.Width << "x" << img.Height;
      } else {
        out << " (" << why << ")";
      }
    }
    out << "\n";
  }
}

// The pages of a message file, and a comment for each entry that is not fine.
std::map<int, std::vector<std::u16string>> MessagePages(const std::vector<uint8_t>& file,
                                                        std::string& notes) {
  std::map<int, std::vector<std::u16string>> pages;
  // A short index is only noted; the loop still asks for every number and lets ReadMessagePage
  // judge it.
  if (file.size() < kMsgIndexBytes) notes += "; index shorter than 800000 bytes\n";
  for (int n = 1; n <= kMaxMessageNo; ++n) {
    std::vector<std::u16string> lines;
    MessageStatus s;
    if (ReadMessagePage(file, n, lines, &s)) {
      // Each number is visited once, so the key is always new and the lines can be moved out.
      pages.emplace(n, std::move(lines));
    } else if (s != MessageStatus::NoMessage) {
      // NoMessage is an ordinary unused number and stays silent. Other failures are noted with the
      // raw index entry, which shows where the message was supposed to lie.
      const MsgIndexEntry e = GetMessageEntry(file, n);
      notes += "; message " + std::to_string(n) + ": " + MessageStatusText(s) + " (block " +
               std::to_string(e.FirstBlock) + ", " + std::to_string(e.LineCount) + " lines)\n";
    }
  }
  return pages;
}

// The notes are collected while the pages are read but printed ahead of them.
void DumpMessages(const std::vector<uint8_t>& file, std::ostream& out) {
  std::string notes;
  const auto pages = MessagePages(file, notes);
  out << notes << FormatMessages(pages, {});
}

std::string VoiceListing(const std::vector<uint8_t>& file) {
  // Whole records only. A file of three records and 5 spare bytes gives "records 3" and a note
  // about the 5 bytes.
  const int records = static_cast<int>(file.size() / kVoiceRecordSize);
  std::string out = "records " + std::to_string(records) + "\n";
  if (file.size() % kVoiceRecordSize) {
    out += "; " + std::to_string(file.size() % kVoiceRecordSize) + " bytes after the last record\n";
  }
  for (int n = 1; n <= records; ++n) {
    const std::string name = GetVoiceName(file, n);
    // Unnamed records get no line, so only the count at the top tells of empty ones at the end of
    // the table.
    if (name.empty()) continue;
    // CheckVoiceName returns an empty string for a usable name, otherwise a text.
    if (CheckVoiceName(name).empty()) {
      out += std::to_string(n) + " " + name + "\n";
    } else {
      out += "; " + std::to_string(n) + ": unusable name";
      // An unusable name is shown as hex inside a ';' line. The loop variable must be unsigned:
      // where char is signed, byte 0x83 would otherwise widen to 0xFFFFFF83.
      for (unsigned char c : name) out += " " + Hex(c);
      out += "\n";
    }
  }
  return out;
}

// Copies into a zeroed record instead of casting the buffer, so alignment does not matter. A wrong
// size is noted but not refused: a short file leaves the tail of the record zero, and the excess
// of a long one is ignored. Record must be trivially copyable for the memcpy to be valid.
template <typename Record>
Record AsRecord(const std::vector<uint8_t>& file, std::ostream& out) {
  Record r{};
  if (file.size() != sizeof r) {
    out << "; file is " << file.size() << " bytes, the record " << sizeof r << "\n";
  }
  // An empty file has no data pointer to copy from: the record stays zero.
  if (!file.empty()) std::memcpy(&r, file.data(), std::min(file.size(), sizeof r));
  return r;
}

void DumpSystem(const std::vector<uint8_t>& file, std::ostream& out) {
  const auto s = AsRecord<SystemStateRecord>(file, out);
  // The int{} makes a byte-wide field print as a number; a stream would write it as a character.
  out << "MsgSpeedNormal " << int{s.MsgSpeedNormal} << "\n"
      << "EffectOn " << int{s.EffectOn} << "\n"
      << "VoiceVolume " << s.VoiceVolume << "\n"
      << "BgmVolume " << s.BgmVolume << "\n"
      << "SeVolume " << s.SeVolume << "\n"
      << "FullScreen " << int{s.FullScreen} << "\n"
      << "AutoWaitSec " << s.AutoWaitSec << "\n"
      << "FloatMode " << int{s.FloatMode} << "\n";
  // Variables are numbered from 1 but stored from index 0. Those at zero are left out, so a
  // missing line means the value 0.
  for (int i = 1; i <= kVarCount; ++i) {
    if (s.SysVar[i - 1]) out << "SysVar[" << i << "] " << s.SysVar[i - 1] << "\n";
  }
  // Graphic numbers start at 1 and sit one lower in the array, while Kidoku numbers start at 0 and
  // go to GetKidoku unchanged.
  out << "GraphicSeen "
      << Ranges(1, kGraphicSeenCount, [&](int n) { return s.GraphicSeen[n - 1] != 0; }) << "\n";
  out << "Kidoku " << Ranges(0, kKidokuMaxMsg, [&](int n) { return GetKidoku(s, n); }) << "\n";
  // Reserved fields show up only where a byte is not zero, and the whole line is dropped when
  // there is none.
  const std::string reserved =
      NonZeroBytes(s.Reserved1, sizeof s.Reserved1, offsetof(SystemStateRecord, Reserved1)) +
      NonZeroBytes(s.Reserved2, sizeof s.Reserved2, offsetof(SystemStateRecord, Reserved2)) +
      NonZeroBytes(&s.Reserved3, 1, offsetof(SystemStateRecord, Reserved3)) +
      NonZeroBytes(&s.Reserved4, 1, offsetof(SystemStateRecord, Reserved4));
  if (!reserved.empty()) out << "reserved" << reserved << "\n";
}

void DumpSlot(const std::vector<uint8_t>& file, std::ostream& out) {
  const auto g = AsRecord<GameStateRecord>(file, out);
  std::u16string comment;
  // Stops at the first zero unit, so leftovers behind the end of the comment are not shown. A
  // comment that fills the array ends with the array.
  for (uint16_t u : g.SaveComment) {
    if (!u) break;
    comment += static_cast<char16_t>(u);
  }
  out << "SlotUsed " << int{g.SlotUsed} << "\n"
      << "SaveComment \"" << Utf16ToUtf8(comment) << "\"\n"
      << "CurScript " << g.CallStack[0].ScriptNo << "\n"
      << "ScriptPos " << g.CallStack[0].Pos << "\n"
      << "CallDepth " << g.CallDepth << "\n";
  // Entry 0 is printed above as the current script and position, so the callers start at 1.
  // Entries from CallDepth upwards are leftovers: with CallDepth 2, entry 1 is pending and a
  // filled entry 2 is marked "(not pending)".
  for (int k = 1; k < kCallStackSize; ++k) {
    if (g.CallStack[k].ScriptNo || g.CallStack[k].Pos) {
      out << "CallStack[" << k << "] script " << g.CallStack[k].ScriptNo << " pos "
          << g.CallStack[k].Pos << (k >= g.CallDepth ? " (not pending)" : "") << "\n";
    }
  }
  out << "CurMsgNo " << g.CurMsgNo << "\n"
      << "BgNo " << g.BgNo << "\n"
      << "Chara1No " << g.Chara1No << "\n"
      << "CharaPlace " << g.CharaPlace << "\n"
      << "Chara2No " << g.Chara2No << "\n"
      << "BgmNo " << g.BgmNo << "\n"
      << "BgmLoop " << int{g.BgmLoop} << "\n"
      << "BgmOn " << int{g.BgmOn} << "\n"
      << "Se1No " << g.Se1No << "\n"
      << "Se1Loop " << int{g.Se1Loop} << "\n"
      << "Se2No " << g.Se2No << "\n"
      << "Se2Loop " << int{g.Se2Loop} << "\n"
      << "FrontEndFlag " << int{g.FrontEndFlag} << "\n"
      << "ScriptSwitch1 " << int{g.ScriptSwitch1} << "\n"
      << "FxSkippable " << int{g.FxSkippable} << "\n";
  for (int i = 1; i <= kVarCount; ++i) {
    if (g.GameVar[i - 1]) out << "GameVar[" << i << "] " << g.GameVar[i - 1] << "\n";
  }
  // The lengths are written out by hand and must follow the field widths in GameStateRecord. The
  // casts view the wider fields as single bytes, so each nonzero byte gets its own offset.
  const std::string reserved = NonZeroBytes(&g.Reserved1, 1, offsetof(GameStateRecord, Reserved1)) +
                               NonZeroBytes(g.Reserved2, 2, offsetof(GameStateRecord, Reserved2)) +
                               NonZeroBytes(reinterpret_cast<const uint8_t*>(&g.Reserved3), 4,
                                            offsetof(GameStateRecord, Reserved3)) +
                               NonZeroBytes(reinterpret_cast<const uint8_t*>(&g.Reserved4), 4,
                                            offsetof(GameStateRecord, Reserved4)) +
                               NonZeroBytes(g.Reserved5, 2, offsetof(GameStateRecord, Reserved5)) +
                               NonZeroBytes(&g.Reserved6, 1, offsetof(GameStateRecord, Reserved6)) +
                               NonZeroBytes(g.Reserved7, 2, offsetof(GameStateRecord, Reserved7)) +
                               NonZeroBytes(&g.Reserved8, 1, offsetof(GameStateRecord, Reserved8)) +
                               NonZeroBytes(&g.Reserved9, 1, offsetof(GameStateRecord, Reserved9));
  if (!reserved.empty()) out << "reserved" << reserved << "\n";
}

}  // namespace

// The name decides before the size does, so a save file of the wrong length is still listed, with
// a note from AsRecord. The size only helps with record files under another name.
FileKind DetectKind(const fs::path& path, uint64_t size) {
  const std::string name = Lower(path.filename().string());
  if (name == "scr.ifx") return FileKind::Scripts;
  if (name == "grp.ifx") return FileKind::Graphics;
  if (name == "msg.dat") return FileKind::Messages;
  if (name == "vfn.dat") return FileKind::Voices;
  // Must come before the two-digit pattern below, which also matches this name and would call it a
  // slot.
  if (name == "save00.dat") return FileKind::System;
  if (name == Lower(kQuickSlotFileName)) return FileKind::Slot;
  // "save", two digits and ".dat" make 10 characters. Testing the length first also keeps name[4]
  // and name[5] within the string.
  if (name.size() == 10 && name.starts_with("save") && name.ends_with(".dat") &&
      std::isdigit(static_cast<unsigned char>(name[4])) &&
      std::isdigit(static_cast<unsigned char>(name[5]))) {
    return FileKind::Slot;
  }
  if (size == sizeof(SystemStateRecord)) return FileKind::System;
  if (size == sizeof(GameStateRecord)) return FileKind::Slot;
  return FileKind::Unknown;
}

// Damage inside a file of a known kind is part of the listing and still returns true. False means
// that the file could not be read or its kind is unknown, and then nothing has been written to
// `out`.
bool DumpFile(const fs::path& path, std::ostream& out, std::string& error) {
  std::vector<uint8_t> file;
  if (!ReadAll(path, file, error)) return false;
  switch (DetectKind(path, file.size())) {
    case FileKind::Scripts:
      DumpScripts(file, out);
      return true;
    case FileKind::Graphics:
      DumpGraphics(file, out);
      return true;
    case FileKind::Messages:
      DumpMessages(file, out);
      return true;
    case FileKind::Voices:
      out << VoiceListing(file);
      return true;
    case FileKind::System:
      DumpSystem(file, out);
      return true;
    case FileKind::Slot:
      DumpSlot(file, out);
      return true;
    case FileKind::Unknown:
      break;
  }
  error = path.string() + ": not a file this tool knows (SCR.ifx, GRP.ifx, MSG.dat, VFN.dat, " +
          "Save00.dat, SaveNN.dat, " + kQuickSlotFileName + ")";
  return false;
}

namespace {

bool ScriptsToProject(const std::vector<uint8_t>& file, const fs::path& dir, std::string& error) {
  for (const auto& r : CheckScriptArchive(file)) {
    std::vector<ScriptInstr> body;
    // A script that cannot be read gets no source file, and the export goes on.
    if (!ReadScriptBody(file, r.Number, body)) continue;
    char name[32];
    // Script 7 becomes "0007.tvs", so names sort by number up to 9999; a larger number just takes
    // more digits.
    std::snprintf(name, sizeof name, "%04d.tvs", r.Number);
    if (!WriteText(dir / "scripts" / name, DisassembleScript(body), error)) return false;
  }
  return true;
}

// Writes the stored bytes as they are, without decoding, so a JPEG loses nothing on the way.
// Graphic 12 with a mask gives the manifest line "12 graphics/12.bmp bmp
// mask=graphics/12-mask.bmp".
bool GraphicsToProject(const std::vector<uint8_t>& file, const fs::path& dir, std::string& error) {
  std::string manifest;
  for (int n = 0; n < kArchiveEntries; ++n) {
    const GrpEntry e = GetGraphicEntry(file, n);
    if (e.Format != kGrpBmp && e.Format != kGrpJpeg) continue;
    std::vector<uint8_t> bytes;
    // Skipping before anything is written keeps the manifest free of pictures that have no file.
    if (!ReadGraphicImage(file, n, bytes)) continue;
    const bool jpeg = e.Format == kGrpJpeg;
    const std::string image = "graphics/" + std::to_string(n) + (jpeg ? ".jpg" : ".bmp");
    if (!WriteBytes(dir / image, bytes, error)) return false;
    manifest += std::to_string(n) + " " + image + (jpeg ? " jpeg" : " bmp");
    // `bytes` can be reused because the picture is already on disk. An unreadable mask drops only
    // the mask= part of the line.
    if (e.MaskSize > 0 && ReadGraphicMask(file, n, bytes)) {
      const std::string mask = "graphics/" + std::to_string(n) + "-mask.bmp";
      if (!WriteBytes(dir / mask, bytes, error)) return false;
      manifest += " mask=" + mask;
    }
    manifest += "\n";
  }
  return WriteText(dir / "graphics.txt", manifest, error);
}

bool ProjectFromFile(const fs::path& path, const fs::path& dir, std::string& error) {
  std::vector<uint8_t> file;
  if (!ReadAll(path, file, error)) return false;
  std::string notes;
  switch (DetectKind(path, file.size())) {
    case FileKind::Scripts:
      return ScriptsToProject(file, dir, error);
    case FileKind::Graphics:
      return GraphicsToProject(file, dir, error);
    case FileKind::Messages: {
      const auto pages = MessagePages(file, notes);
      return WriteText(dir / "messages.txt", notes + FormatMessages(pages, {}), error);
    }
    case FileKind::Voices:
      return WriteText(dir / "voices.txt", VoiceListing(file), error);
    // Save files are recognised but have no source form, so they end here together with unknown
    // files.
    default:
      break;
  }
  error = path.string() + ": only the four game data files have sources";
  return false;
}

// Compares without case, so "scr.ifx" is found on file systems that tell case apart. A folder that
// cannot be opened gives an end iterator through `ec`, and the result is then an empty path, the
// same as for no match.
fs::path FindChild(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (Lower(e.path().filename().string()) == Lower(name)) return e.path();
  }
  return {};
}

}  // namespace

bool DumpToProject(const fs::path& path, const fs::path& projectDir, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return ProjectFromFile(path, projectDir, error);
  // Counts the data files only: a directory holding nothing but sound folders has them copied and
  // still returns false.
  bool any = false;
  for (const char* name : {"SCR.ifx", "GRP.ifx", "MSG.dat", "VFN.dat"}) {
    const fs::path p = FindChild(path, name);
    if (p.empty()) continue;
    // The first failure ends the export, and the sources written up to then stay in place.
    if (!ProjectFromFile(p, projectDir, error)) return false;
    any = true;
  }
  for (const auto& [from, to] : {std::pair{"Sound", "sound"}, std::pair{"VOICE", "voice"}}) {
    const fs::path src = FindChild(path, from);
    if (src.empty()) continue;
    fs::create_directories(projectDir / to, ec);
    // Goes one level deep; subfolders are not copied.
    for (const auto& e : fs::directory_iterator(src, ec)) {
      if (!e.is_regular_file()) continue;
      // Overwriting lets an export be repeated into the same project.
      fs::copy_file(e.path(), projectDir / to / e.path().filename(),
                    fs::copy_options::overwrite_existing, ec);
      if (ec) {
        error = e.path().string() + ": cannot copy: " + ec.message();
        return false;
      }
    }
  }
  if (!any) error = path.string() + ": no game data files here";
  return any;
}

}  // namespace torvane::kit
