/*
 * Swaps an author's rebuilt data files into a running game and works out where play resumes. Start
 * records a fingerprint of the files and keeps the script archive; each Reload reads them again
 * and stops early if the fingerprint is unchanged. Otherwise it checks archives, messages,
 * graphics and the current script before it touches any engine state, then installs the new
 * indexes, moves the script position and pending call returns, and redraws the page on screen. The
 * kept archive is what old call positions are measured against, so it is replaced only after those
 * have been moved.
 */
#include "form/live_reload.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "core/engine_state.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/formats/graphics_archive.h"
#include "core/formats/message_file.h"
#include "core/formats/opcodes.h"
#include "core/formats/script_archive.h"

namespace torvane {

namespace {

// Compares the whole record, so an instruction whose flags or operands were edited counts as a
// different one.
bool SameRecord(const ScriptInstr& a, const ScriptInstr& b) {
  return a.Op == b.Op && a.Flags == b.Flags && a.A == b.A && a.B == b.B && a.C == b.C && a.D == b.D;
}

bool ShowsPage(const ScriptInstr& in, int32_t msgNo) {
  // Only a page named by its number: one read from a variable is not found again.
  return (in.Op == op::kMessage || in.Op == op::kSelect) && !(in.Flags & 0x30) && in.C == msgNo;
}

// The whole of a data file, read through one open so that its index and its
// contents belong together.
std::string ReadWhole(const std::filesystem::path& path, size_t least, std::vector<uint8_t>& out) {
  DataFile file(path);
  if (!file.ok()) return file.Status().Text();
  // Refusing files shorter than `least` here is what lets callers slice the index off the front of
  // the buffer without checking its size again.
  if (file.Size() < least) return "shorter than its index";
  out.resize(static_cast<size_t>(file.Size()));
  const IoStatus read = file.ReadAt(0, out.data(), out.size());
  return read.ok() ? std::string() : read.Text();
}

}  // namespace

int32_t LiveReload::ResumePos(const std::vector<ScriptInstr>& oldBody, int32_t oldPos,
                              const std::vector<ScriptInstr>& newBody, int32_t msgNo) {
  const auto size = static_cast<int32_t>(newBody.size());
  if (msgNo != 0) {
    int32_t best = -1;
    for (int32_t i = 0; i < size; ++i) {
      // The strict comparison keeps the earlier page on a tie: from old position 10, pages at 7
      // and 13 are both 3 away, and 7 stays.
      if (ShowsPage(newBody[static_cast<size_t>(i)], msgNo) &&
          (best < 0 || std::abs(i - oldPos) < std::abs(best - oldPos))) {
        best = i;
      }
    }
    if (best >= 0) return best;
  }
  // Walks back from the old position one label at a time. A label the new body no longer has is
  // passed over and the next earlier one is tried.
  for (int32_t i = std::min(oldPos, static_cast<int32_t>(oldBody.size()) - 1); i >= 0; --i) {
    const ScriptInstr& label = oldBody[static_cast<size_t>(i)];
    if (label.Op != op::kLabel) continue;
    for (int32_t j = 0; j < size; ++j) {
      const ScriptInstr& in = newBody[static_cast<size_t>(j)];
      if (in.Op != op::kLabel || in.C != label.C || in.D != label.D) continue;
      // Unchanged code after the label: the very instruction again.
      const int32_t same = j + (oldPos - i);
      // With the label at 20 and the old position at 23, a label now at 25 gives 28. If record 28
      // equals old record 23, play resumes there; otherwise it resumes at the label, 25.
      if (same < size &&
          SameRecord(newBody[static_cast<size_t>(same)], oldBody[static_cast<size_t>(oldPos)])) {
        return same;
      }
      return j;
    }
  }
  return -1;
}

int32_t LiveReload::ReturnPos(const std::vector<ScriptInstr>& oldBody, int32_t oldPos,
                              const std::vector<ScriptInstr>& newBody) {
  if (oldPos < 0 || oldPos >= static_cast<int32_t>(oldBody.size())) return oldPos;
  const ScriptInstr& call = oldBody[static_cast<size_t>(oldPos)];
  // Estimates where the call should stand now. With a label at 10 and the call at 14, a label now
  // at 16 moves the anchor to 20. Equal calls at 12 and 21 are then 8 and 1 away, so 21 is taken.
  int32_t anchor = oldPos;
  for (int32_t i = oldPos; i >= 0; --i) {
    const ScriptInstr& label = oldBody[static_cast<size_t>(i)];
    if (label.Op != op::kLabel) continue;
    for (size_t j = 0; j < newBody.size(); ++j) {
      if (newBody[j].Op == op::kLabel && newBody[j].C == label.C && newBody[j].D == label.D) {
        anchor = static_cast<int32_t>(j) + (oldPos - i);
        break;
      }
    }
    // Only the nearest label is tried, unlike in ResumePos; if the new body lacks it, the anchor
    // stays at the old position.
    break;
  }
  int32_t best = -1;
  for (int32_t k = 0; k < static_cast<int32_t>(newBody.size()); ++k) {
    if (SameRecord(newBody[static_cast<size_t>(k)], call) &&
        (best < 0 || std::abs(k - anchor) < std::abs(best - anchor))) {
      best = k;
    }
  }
  return best >= 0 ? best : oldPos;
}

void LiveReload::Start() {
  Active = true;
  Files files;
  // The error is not reported here, but its text is part of the key, so files that fail now and
  // read later still count as changed.
  Read(files);
  seen_ = files.Key;
  scr_ = std::move(files.Scr);
}

// Stops at the first file that fails, leaving the later buffers empty, yet still builds a key, so
// a broken set of files can be recognised when it is seen again.
std::string LiveReload::Read(Files& f) {
  const auto hash = [](const std::vector<uint8_t>& bytes) {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  };
  std::string error;
  if (std::string e = ReadWhole(files_.Path(kScriptArchiveName), kArchiveIndexSize, f.Scr);
      !e.empty()) {
    error = std::string(kScriptArchiveName) + ": " + e;
  } else if (e = ReadWhole(files_.Path(kMessageFileName), kMsgIndexBytes, f.Msg); !e.empty()) {
    error = std::string(kMessageFileName) + ": " + e;
  } else {
    DataFile grp(files_.Path(kGraphicsArchiveName));
    f.GrpIndex.resize(kArchiveIndexSize);
    f.GrpSize = grp.Size();
    if (!grp.ok()) {
      error = std::string(kGraphicsArchiveName) + ": " + grp.Status().Text();
    } else if (!grp.ReadAt(0, f.GrpIndex.data(), f.GrpIndex.size()).ok()) {
      error = std::string(kGraphicsArchiveName) + ": shorter than its index";
    }
  }
  // What tells one build from another. The pictures themselves are not read:
  // what is on screen stays, and their places are in the index.
  std::vector<uint8_t> vfn;
  // The result is ignored on purpose: a voice table that does not open is no error and simply
  // hashes as empty.
  ReadWhole(files_.Path(kVoiceTableName), 0, vfn);
  f.Key = {hash(f.Scr),      hash(f.Msg),
           hash(f.GrpIndex), static_cast<size_t>(f.GrpSize),
           hash(vfn),        std::hash<std::string>()(error)};
  return error;
}

LiveReload::Result LiveReload::Reload() {
  if (!Active) return {};
  // Only data files that changed since the last look count: the game's own
  // save files change beside them all the time, and a refusal is said once.
  Files f;
  const std::string error = Read(f);
  if (f.Key == seen_) return {};
  // Set before the checks, so a refused set counts as seen and the same bytes give Unchanged next
  // time.
  seen_ = f.Key;
  const auto refuse = [](const std::string& file, const std::string& why) {
    return Result{Outcome::Refused, file + ": " + why};
  };
  if (!error.empty()) return {Outcome::Refused, error};
  const std::vector<uint8_t>& scr = f.Scr;
  const std::vector<uint8_t>& msg = f.Msg;
  const std::vector<uint8_t>& grpIndex = f.GrpIndex;
  // Every entry must point inside its file: a file cut short or damaged is
  // refused whole rather than met later inside a tick.
  for (const auto& r : CheckScriptArchive(scr)) {
    if (r.Entry.Status != ScriptEntryStatus::Ok) {
      return refuse(kScriptArchiveName, "script " + std::to_string(r.Number) + ": " +
                                            ScriptEntryStatusText(r.Entry.Status));
    }
  }
  for (int n = 1; n <= kMaxMessageNo; ++n) {
    // Gaps in the message numbering are allowed, hence NoMessage passes.
    const MessageStatus s = CheckMessageEntry(msg, n, msg.size());
    if (s != MessageStatus::Ok && s != MessageStatus::NoMessage) {
      return refuse(kMessageFileName, "message " + std::to_string(n) + ": " + MessageStatusText(s));
    }
  }
  for (int n = 0; n < kArchiveEntries; ++n) {
    const GrpEntry e = GetGraphicEntry(grpIndex, n);
    if (e.Format != kGrpBmp && e.Format != kGrpJpeg) continue;
    const GraphicStatus s = CheckGraphicEntry(grpIndex, n, f.GrpSize, e.MaskSize != 0);
    if (s != GraphicStatus::Ok) {
      return refuse(kGraphicsArchiveName,
                    "graphic " + std::to_string(n) + ": " + GraphicStatusText(s));
    }
  }
  const int32_t scriptNo = records_.CurScript();
  std::vector<ScriptInstr> newBody;
  // The last check before the switch: a refusal up to this point leaves the indexes, the script
  // and the position untouched.
  if (!ReadScriptBody(scr, scriptNo, newBody)) {
    return refuse(kScriptArchiveName,
                  "script " + std::to_string(scriptNo) + ", the one being played, is not there");
  }

  const std::vector<uint8_t> newScrIndex(scr.begin(), scr.begin() + kArchiveIndexSize);
  const std::vector<uint8_t> newMsgIndex(msg.begin(), msg.begin() + kMsgIndexBytes);
  files_.ScrIndex = newScrIndex;
  files_.MsgIndex = newMsgIndex;
  files_.GrpIndex = grpIndex;

  // Copied before ReadScript runs, because ResumePos compares the old body with the new one
  // afterwards.
  const std::vector<ScriptInstr> oldBody = script_.ScriptBuffer;
  const int32_t oldPos = records_.ScriptPos();
  const EngineState state = run_.State();
  const bool onPage = state == state::kDispMessage || state == state::kWaitMessage ||
                      state == state::kDispSelect || state == state::kWaitSelect;
  const int32_t msgNo = records_.GameState.CurMsgNo;
  script_.ReadScript(scriptNo);
  // Outside the four page states the message number is passed as 0, which skips the page search
  // and goes straight to the labels.
  const int32_t pos = ResumePos(oldBody, oldPos, newBody, onPage ? msgNo : 0);
  records_.ScriptPos() = pos;
  GameStateRecord& game = records_.GameState;
  // A depth of 3 moves entries 1 and 2; entry 0 is left alone. An entry whose script is absent
  // from either archive keeps its position.
  for (int32_t k = 1; k < std::min(game.CallDepth, kCallStackSize); ++k) {
    CallStackEntry& entry = game.CallStack[k];
    std::vector<ScriptInstr> before, after;
    if (ReadScriptBody(scr_, entry.ScriptNo, before) &&
        ReadScriptBody(scr, entry.ScriptNo, after)) {
      entry.Pos = ReturnPos(before, entry.Pos, after);
    }
  }
  scr_ = scr;

  if (!onPage) return {Outcome::Reloaded, {}};
  // The position may come from a label or be -1, so it is tested before it is used as an index.
  const bool samePage = pos >= 0 && ShowsPage(newBody[static_cast<size_t>(pos)], msgNo);
  if (!samePage) {
    // The page is gone: play goes on from where it was found again.
    run_.Enter(state::kTaskScript);
    return {Outcome::Reloaded, {}};
  }
  try {
    const bool select = newBody[static_cast<size_t>(pos)].Op == op::kSelect;
    if (log_.LogView) return {Outcome::Reloaded, {}};  // a logged page stays on screen
    if (select) {
      window_.CreateSelect(msgNo);
      window_.BeginPage();
      // Entered even if the choice was already waiting, so the next tick runs DispSelect on the
      // new page instead of WaitSelect on the old one.
      run_.Enter(state::kDispSelect);
    } else {
      window_.CreateMessage(msgNo);
      // A page still typing starts again; a waiting one is drawn whole at once.
      if (state == state::kDispMessage) window_.BeginPage();
      // Needed because a waiting page stays in kWaitMessage, where DispatchState does not
      // invalidate the window by itself.
      window_.InvalidateWait();
    }
  } catch (const EngineFault& fault) {
    return {Outcome::Refused, fault.what()};
  }
  return {Outcome::Reloaded, {}};
}

}  // namespace torvane
