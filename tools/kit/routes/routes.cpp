// The route explorer: a real TForm1 over a host with no devices, driven by
// its engine states. Pages are clicked through, fades are let run out at
// once, and at each choice the engine's own records are saved and put back
// for every row in turn.
#include "routes.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "assembler.h"
#include "core/data_sandbox.h"
#include "core/file_io.h"
#include "core/formats/archive_format.h"
#include "core/formats/message_file.h"
#include "core/formats/opcodes.h"
#include "core/layout.h"
#include "core/records.h"
#include "form/form1.h"
#include "headless_host.h"
#include "persistence/slot_files.h"
#include "project.h"

namespace torvane::kit {

namespace fs = std::filesystem;

namespace {

// A loop without pages is looked for every this many instructions.
constexpr int64_t kLoopSampleSteps = 4096;

// Two 64-bit lanes: a state is told apart by 128 bits, so two different
// states share a key with a chance of about n^2 / 2^129.
struct StateKey {
  uint64_t A = 0, B = 0;
  bool operator==(const StateKey&) const = default;
};

struct StateKeyHash {
  size_t operator()(const StateKey& k) const { return static_cast<size_t>(k.A ^ (k.B >> 1)); }
};

class Hasher {
 public:
  void Add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      Mix(w);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p + i, size - i);
    Mix(tail ^ (uint64_t{size} << 56));
  }
  template <typename T>
  void AddValue(const T& v) {
    Add(&v, sizeof v);
  }
  StateKey Key() const { return {a_ ^ (a_ >> 29), b_ ^ (b_ >> 31)}; }

 private:
  void Mix(uint64_t w) {
    a_ = (a_ ^ w) * 0x100000001B3ull;
    a_ ^= a_ >> 32;
    b_ = (b_ + w * 0x9E3779B97F4A7C15ull);
    b_ = ((b_ << 27) | (b_ >> 37)) * 0xBF58476D1CE4E5B9ull;
  }
  uint64_t a_ = 0xCBF29CE484222325ull, b_ = 0x94D049BB133111EBull;
};

bool IsCall(int16_t code) {
  return code == op::kCall || (code > op::kCallIf && code <= op::kCallIf + op::kGreaterEqual) ||
         code == op::kCallScript;
}

bool IsJump(int16_t code) {
  return code == op::kJump || (code > op::kJumpIf && code <= op::kJumpIf + op::kGreaterEqual) ||
         code == op::kChangeScript || IsCall(code);
}

bool IsConditional(int16_t code) {
  return (code > op::kJumpIf && code <= op::kJumpIf + op::kGreaterEqual) ||
         (code > op::kCallIf && code <= op::kCallIf + op::kGreaterEqual);
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The pages of MSG.dat, read once: which numbers hold a page, and their lines.
class MessageTexts {
 public:
  explicit MessageTexts(const fs::path& gameDir) {
    // A file that cannot be read holds no pages; the engine's own run
    // reports it.
    ReadBinaryFile(ResolveGamePath(gameDir, kMessageFileName), file_);
    const std::span<const uint8_t> index(file_.data(), std::min(file_.size(), kMsgIndexBytes));
    for (int n = 1; n <= kMaxMessageNo; ++n) {
      if (CheckMessageEntry(index, n, file_.size()) == MessageStatus::Ok) Numbers.push_back(n);
    }
  }
  std::vector<std::string> Lines(int n) const {
    std::vector<std::u16string> lines;
    std::vector<std::string> out;
    if (n >= 1 && ReadMessagePage(file_, n, lines)) {
      for (const auto& l : lines) out.push_back(Utf16ToUtf8(l));
    }
    return out;
  }
  bool Has(int n) const { return std::binary_search(Numbers.begin(), Numbers.end(), n); }
  std::string FirstLine(int n) const {
    const auto lines = Lines(n);
    return lines.empty() ? std::string() : lines.front();
  }

  std::vector<int> Numbers;

 private:
  std::vector<uint8_t> file_;
};

// A directory of its own for the engine: the game's four data files, and the
// save files of a new installation already in place. The engine's start-up
// then writes nothing into the author's game, and the sound files are not
// there, so no wave is ever read.
class Sandbox {
 public:
  Sandbox(const fs::path& gameDir, std::string& error) {
    Dir = MakeDataSandbox(gameDir, "torvane-routes-", error);
    if (Dir.empty()) return;
    const SystemStateRecord system = DefaultSystemState();
    // The system file is named as slot 0 would be.
    Write(SlotFiles::SlotFileName(0), &system, sizeof system);
    const GameStateRecord blank = BlankGameState();
    for (int slot = 1; slot <= kSlotCount; ++slot) {
      Write(SlotFiles::SlotFileName(slot), &blank, sizeof blank);
    }
  }
  ~Sandbox() {
    std::error_code ec;
    if (!Dir.empty()) fs::remove_all(Dir, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  fs::path Dir;

 private:
  void Write(const std::string& name, const void* data, size_t size) {
    std::ofstream(Dir / name, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
};

class Explorer {
 public:
  Explorer(TForm1& form, HeadlessHost& host, const MessageTexts& texts, const RouteOptions& options,
           RouteReport& report)
      : form_(form), host_(host), texts_(texts), options_(options), report_(report) {}

  void Run();

 private:
  // What a choice state holds, to be put back for each of its rows: the
  // whole run as the engine takes it (the records, the SysVar cells, the
  // random sequence, the modes of play and the script buffer with what
  // earlier scripts left in it), and the explorer's own counts.
  struct Saved {
    torvane::Snapshot Game;
    StateKey BufferKey;
    int64_t Steps = 0;
    bool TitleTaken = false, AnyShown = false;
    int LastMsg = 0;
  };
  struct Frame {
    int Node = 0;
    int Rows = 0, NextRow = 1;
    RoutePath Path;
    std::unique_ptr<Saved> Snap;
  };

  // One tick of the frame loop; an error box it shows is blamed on the
  // instruction at `script`, `pos`.
  bool Tick(int script, int pos);
  int RunSegment(RouteEdge& edge);
  // Runs one instruction; returns a node when the path ends there, else -1.
  int Step(RouteEdge& edge);
  int Choice(RouteEdge& edge);
  int End(NodeKind kind, int script, int pos, const std::string& detail = {});
  void Warn(const std::string& what, int script, int pos, bool fault);
  // A message page, or a choice list (`page` false) offered.
  void MarkShown(int msgNo, RouteEdge& edge, bool page);
  bool HasPicture(int graphic) const {
    const std::vector<uint8_t>& index = form_.GameFiles().GrpIndex;
    if (graphic < 0 || graphic >= kArchiveEntries || index.size() < kArchiveIndexSize) return false;
    const int16_t format = IndexEntry<GrpEntry>(index.data(), graphic).Format;
    return format == kGrpBmp || format == kGrpJpeg;
  }
  bool TitleEnds() const { return titleTaken_ || (!scriptOneHasTitle_ && anyShown_); }
  bool Choose(int row);
  StateKey Key(bool atChoice);
  const StateKey& BufferKey();
  std::unique_ptr<Saved> Save();
  void Restore(const Saved& s);

  TForm1& form_;
  HeadlessHost& host_;
  const MessageTexts& texts_;
  const RouteOptions& options_;
  RouteReport& report_;

  std::vector<Frame> stack_;
  std::unordered_map<StateKey, int, StateKeyHash> choiceNodes_;
  std::map<std::tuple<NodeKind, int, int, std::string>, int> endNodes_;
  std::set<std::tuple<std::string, int, int>> warned_;
  RoutePath path_;
  int64_t steps_ = 0;
  bool titleTaken_ = false, anyShown_ = false;
  int lastMsg_ = 0;
  // Where script 1's TITLE label lies (-1: nowhere), and whether script 1
  // brings up the title menu itself; a game without one starts at once.
  int32_t titlePos_ = -1;
  bool scriptOneHasTitle_ = false;
  // The script buffer's own key, worked out again only after a load.
  StateKey bufferKey_;
  bool bufferDirty_ = true;
  size_t errorsSeen_ = 0;
  bool faulted_ = false;
};

bool Explorer::Tick(int script, int pos) {
  form_.DXTimer1Timer();
  // A fault inside the tick shows its box and leaves the frame timer off.
  faulted_ = !form_.DXTimer1Enabled();
  // The box of a fault names the path's end instead (see End).
  const size_t before = errorsSeen_;
  errorsSeen_ = host_.Errors.size();
  if (!faulted_) {
    for (size_t i = before; i < errorsSeen_; ++i) Warn(host_.Errors[i], script, pos, true);
  }
  return !faulted_;
}

void Explorer::Warn(const std::string& what, int script, int pos, bool fault) {
  if (!warned_.emplace(what, script, pos).second) return;
  report_.Warnings.push_back({what, script, pos, path_, fault});
}

int Explorer::End(NodeKind kind, int script, int pos, const std::string& detail) {
  const auto place = std::make_tuple(kind, script, pos, detail);
  auto it = endNodes_.find(place);
  if (it != endNodes_.end()) return it->second;
  RouteNode node;
  node.Kind = kind;
  node.Script = script;
  node.Pos = pos;
  node.MsgNo = lastMsg_;
  node.MsgText = texts_.FirstLine(lastMsg_);
  node.Detail = detail;
  report_.Nodes.push_back(node);
  const int id = static_cast<int>(report_.Nodes.size()) - 1;
  endNodes_.emplace(place, id);
  if (kind == NodeKind::Fault) Warn(detail, script, pos, true);
  return id;
}

void Explorer::MarkShown(int msgNo, RouteEdge& edge, bool page) {
  if (msgNo != 0) report_.Shown.insert(msgNo);
  // The engine shows a page never written as an empty window.
  if (msgNo != 0 && !texts_.Has(msgNo)) {
    Records& rec = form_.Records();
    Warn("message " + std::to_string(msgNo) + " is missing", rec.CurScript(), rec.ScriptPos(),
         true);
  }
  lastMsg_ = msgNo;
  anyShown_ = true;
  if (page) ++edge.Pages;
}

const StateKey& Explorer::BufferKey() {
  if (bufferDirty_) {
    const std::vector<ScriptInstr>& buffer = form_.ScriptRunner().ScriptBuffer;
    Hasher h;
    h.Add(buffer.data(), buffer.size() * sizeof(ScriptInstr));
    bufferKey_ = h.Key();
    bufferDirty_ = false;
  }
  return bufferKey_;
}

StateKey Explorer::Key(bool atChoice) {
  ScriptRunner& runner = form_.ScriptRunner();
  const StateKey bufferKey = BufferKey();
  GameStateRecord game = form_.Records().GameState;
  // A choice waiting for its row is about to overwrite GameVar[1]: what it
  // held before cannot matter, and leaving it out merges the branches that
  // differ only in the row that led to them.
  if (atChoice) game.GameVar[0] = 0;
  const torvane::RunState& run = form_.RunState();
  Hasher h;
  h.AddValue(game);
  h.AddValue(form_.Records().SystemState.SysVar);
  h.AddValue(runner.Rng.Seed());
  const uint8_t modes[] = {run.SkipActive,  run.ReadSkipMode, run.AutoMode, run.InGame,
                           run.SceneReplay, titleTaken_,      anyShown_};
  h.AddValue(modes);
  h.AddValue(run.ReplayReturnPos);
  h.AddValue(run.State());
  h.AddValue(bufferKey);
  return h.Key();
}

std::unique_ptr<Explorer::Saved> Explorer::Save() {
  auto s = std::make_unique<Saved>();
  s->Game = form_.Snapshots().Take(GameSnapshots::Depth::Whole);
  s->BufferKey = BufferKey();
  s->Steps = steps_;
  s->TitleTaken = titleTaken_;
  s->AnyShown = anyShown_;
  s->LastMsg = lastMsg_;
  return s;
}

void Explorer::Restore(const Saved& s) {
  form_.Snapshots().Restore(s.Game, kExploreRestore);
  bufferKey_ = s.BufferKey;
  bufferDirty_ = false;
  steps_ = s.Steps;
  titleTaken_ = s.TitleTaken;
  anyShown_ = s.AnyShown;
  lastMsg_ = s.LastMsg;
}

bool Explorer::Choose(int row) {
  // The pointer rests on the row in both windows and the player clicks: the
  // engine's own choice handler stores the row.
  const int y = layout::LineTop(row) + layout::kCell / 2;
  host_.CursorMain = {layout::kChoiceLeft + 1, layout::kMsgTop + y};
  host_.CursorFloat = {layout::kChoiceLeft + 1, y};
  form_.FormMouseDown(true);
  const Records& rec = form_.Records();
  if (!Tick(rec.GameState.CallStack[0].ScriptNo, rec.GameState.CallStack[0].Pos)) return false;
  return form_.RunState().State() == state::kTaskScript && form_.Records().GameVar(1) == row;
}

int Explorer::Choice(RouteEdge& edge) {
  const Records& rec = form_.Records();
  const int script = rec.GameState.CallStack[0].ScriptNo;
  const int pos = rec.GameState.CallStack[0].Pos;
  const StateKey key = Key(true);
  auto it = choiceNodes_.find(key);
  if (it != choiceNodes_.end()) {
    edge.Merged = true;
    ++report_.Merges;
    return it->second;
  }
  RouteNode node;
  node.Kind = NodeKind::Choice;
  node.Script = script;
  node.Pos = pos;
  node.MsgNo = rec.GameState.CurMsgNo;
  node.Rows = texts_.Lines(node.MsgNo);
  const int rows = form_.MessageWindow().MsgLineCount;
  node.Rows.resize(static_cast<size_t>(std::max(rows, 0)));
  report_.Nodes.push_back(node);
  const int id = static_cast<int>(report_.Nodes.size()) - 1;
  choiceNodes_.emplace(key, id);
  if (rows < 1) {
    Warn("choice list " + std::to_string(node.MsgNo) + " has no rows: the game cannot go on",
         script, pos, true);
    return id;
  }
  if (static_cast<int>(choiceNodes_.size()) > options_.MaxChoiceStates) {
    report_.Nodes[static_cast<size_t>(id)].Detail = "not explored";
    report_.Complete = false;
    return id;
  }
  stack_.push_back({id, rows, 1, path_, Save()});
  return id;
}

int Explorer::Step(RouteEdge& edge) {
  Records& rec = form_.Records();
  ScriptRunner& runner = form_.ScriptRunner();
  const int script = rec.CurScript();
  const int64_t pos = int64_t{rec.ScriptPos()} + 1;
  const bool inBuffer = pos >= 0 && pos < kMaxScriptRecords;
  ScriptInstr in{};
  if (inBuffer) in = runner.ScriptBuffer[static_cast<size_t>(pos)];
  const int where = static_cast<int>(pos);
  // On script 1's TITLE, whether a jump led there or the script's end ran
  // into it from record 0.
  if (script == 1 && titlePos_ >= 0 && rec.ScriptPos() == titlePos_ && TitleEnds()) {
    return End(NodeKind::Title, script, titlePos_);
  }
  const int32_t depthBefore = rec.GameState.CallDepth;

  if (!Tick(script, where)) return End(NodeKind::Fault, script, where, host_.Errors.back());
  ++steps_;
  ++report_.Steps;
  if (!inBuffer) return -1;

  const GameStateRecord& game = rec.GameState;
  switch (in.Op) {
    case op::kBackground:
    case op::kChara1:
    case op::kChara2: {
      const int graphic = in.Op == op::kBackground ? game.BgNo
                          : in.Op == op::kChara1   ? game.Chara1No
                                                   : game.Chara2No;
      if (graphic == 0) break;
      report_.Graphics.insert(graphic);
      // A character without its picture stops the engine; a background
      // without one leaves the screen black, which is no less a fault.
      if (!HasPicture(graphic)) {
        Warn("graphic " + std::to_string(graphic) + " is missing", script, where, true);
      }
      break;
    }
    case op::kTitleMenu:
      if (form_.RunState().State() != state::kDispTitleMenu) break;
      // The first title menu of script 1 opens the game; any other is the
      // return to the title at an ending.
      if (titleTaken_ || script != 1) return End(NodeKind::Title, script, where);
      // The title's new-game button.
      titleTaken_ = true;
      form_.TitleMenu().NewGame();
      break;
    default:
      break;
  }
  if (in.Op >= op::kAssign && in.Op <= op::kRnd && (in.Flags & kFlagASys) && in.A >= 1 &&
      in.A <= kVarCount) {
    report_.SysVarsSet[in.A].insert(rec.SysVar(in.A));
  }
  if (IsJump(in.Op)) {
    // A jump to a name the script lacks lands on record 0 (and goes on after
    // it); so does one to a label standing there, which is no fault.
    const bool computed = (in.Flags & (kFlagCGame | kFlagCSys | kFlagDGame | kFlagDSys)) != 0;
    const ScriptInstr& first = runner.ScriptBuffer[0];
    const bool labelAtZero =
        first.Op == op::kLabel && (computed || (first.C == in.C && first.D == in.D));
    const bool landedAtZero = rec.ScriptPos() == 0 && !(IsConditional(in.Op) && pos == 0);
    if (landedAtZero && !labelAtZero) {
      Warn(computed ? "jump to a computed label that is missing"
                    : "jump to missing label \"" + Trimmed(DecodeLabel(in.C, in.D)) + "\"",
           script, where, true);
    }
    if (IsCall(in.Op) && depthBefore >= kCallStackSize &&
        (!IsConditional(in.Op) || rec.ScriptPos() != pos)) {
      Warn("call with the call stack full: its return point is lost", script, where, true);
    }
  }
  if (in.Op == op::kChangeScript || in.Op == op::kCallScript || in.Op == op::kReturn) {
    bufferDirty_ = true;
  }
  if (rec.CurScript() != script) {
    report_.Scripts.insert(rec.CurScript());
    edge.Scripts.insert(rec.CurScript());
  }
  return -1;
}

int Explorer::RunSegment(RouteEdge& edge) {
  ++report_.Segments;
  std::unordered_set<StateKey, StateKeyHash> seen;
  int64_t sinceSample = 0;
  edge.Scripts.insert(form_.Records().CurScript());
  report_.Scripts.insert(form_.Records().CurScript());
  for (;;) {
    const Records& rec = form_.Records();
    const int script = rec.GameState.CallStack[0].ScriptNo;
    const int pos = rec.GameState.CallStack[0].Pos;
    if (steps_ >= options_.MaxStepsPerPath) {
      Warn("no end after " + std::to_string(options_.MaxStepsPerPath) + " instructions", script,
           pos, false);
      return End(NodeKind::StepCap, script, pos);
    }
    const EngineState engineState = form_.RunState().State();
    switch (engineState) {
      case state::kInitGame:
      case state::kDispSelect:
        if (engineState == state::kDispSelect) MarkShown(rec.GameState.CurMsgNo, edge, false);
        if (!Tick(script, pos)) return End(NodeKind::Fault, script, pos, host_.Errors.back());
        break;
      case state::kTaskScript: {
        const int node = Step(edge);
        if (node >= 0) return node;
        if (++sinceSample >= kLoopSampleSteps) {
          sinceSample = 0;
          if (!seen.insert(Key(false)).second) {
            Warn("endless loop without a page or a choice", script, pos, false);
            return End(NodeKind::Loop, script, pos);
          }
        }
        break;
      }
      case state::kDispMessage:
        MarkShown(rec.GameState.CurMsgNo, edge, true);
        [[fallthrough]];
      case state::kWaitMessage:
        if (engineState == state::kWaitMessage && !seen.insert(Key(false)).second) {
          Warn("endless loop: message " + std::to_string(rec.GameState.CurMsgNo) +
                   " comes again with the same variables",
               script, pos, false);
          return End(NodeKind::Loop, script, pos);
        }
        form_.FormMouseDown(true);
        if (!Tick(script, pos)) return End(NodeKind::Fault, script, pos, host_.Errors.back());
        break;
      case state::kWaitSelect:
        return Choice(edge);
      case state::kDispEffect:
        // The fade's first frame takes its starting picture; by the next
        // one its time is up.
        if (form_.Transition().FxFrame != 0) {
          host_.Now += static_cast<uint32_t>(std::max(form_.Transition().FxDuration, 0)) + 1;
        }
        if (!Tick(script, pos)) return End(NodeKind::Fault, script, pos, host_.Errors.back());
        break;
      case state::kHalt:
        return End(NodeKind::Halt, script, pos);
      default: {
        char text[64];
        std::snprintf(text, sizeof text, "the engine waits in state 0x%X",
                      static_cast<unsigned>(engineState));
        Warn(text, script, pos, true);
        return End(NodeKind::Stuck, script, pos, text);
      }
    }
  }
}

void Explorer::Run() {
  ScriptRunner& runner = form_.ScriptRunner();
  const LabelName title = EncodeLabel("TITLE");
  const int32_t at = runner.GetLabelAddr(title.C, title.D);
  const ScriptInstr& label = runner.ScriptBuffer[static_cast<size_t>(at)];
  if (label.Op == op::kLabel && label.C == title.C && label.D == title.D) titlePos_ = at;
  for (const ScriptInstr& in : runner.ScriptBuffer) {
    if (in.Op == op::kTitleMenu) scriptOneHasTitle_ = true;
  }
  errorsSeen_ = host_.Errors.size();

  report_.Nodes.push_back(RouteNode{});
  RouteEdge first;
  first.To = RunSegment(first);
  report_.Edges.push_back(first);
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    if (frame.NextRow > frame.Rows) {
      stack_.pop_back();
      continue;
    }
    const int row = frame.NextRow++;
    const int node = frame.Node;
    Restore(*frame.Snap);
    path_ = frame.Path;
    path_.push_back({node, row});
    // The frame may move once the segment adds frames of its own.
    if (!Choose(row)) continue;
    RouteEdge edge;
    edge.From = node;
    edge.Row = row;
    edge.To = RunSegment(edge);
    report_.Edges.push_back(edge);
  }
}

}  // namespace

RouteReport ExploreRoutes(const fs::path& gameDir, const RouteOptions& options) {
  RouteReport report;
  std::string error;
  Sandbox sandbox(gameDir, error);
  if (!error.empty()) {
    report.Error = error;
    return report;
  }
  const MessageTexts texts(gameDir);
  HeadlessHost host;
  // One instruction a tick: the explorer looks at every one.
  auto form = std::make_unique<TForm1>(host, sandbox.Dir,
                                       EngineLimits{.MaxInstrPerTick = 1, .Drawn = options.Draw});
  form->FormCreate();
  if (!form->DXTimer1Enabled()) {
    report.Error = host.Errors.empty() ? "the engine did not start" : host.Errors.back();
    return report;
  }
  Explorer(*form, host, texts, options, report).Run();
  for (int n : texts.Numbers) {
    if (!report.Shown.count(n)) report.Unshown.emplace(n, texts.FirstLine(n));
  }
  return report;
}

}  // namespace torvane::kit
