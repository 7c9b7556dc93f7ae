#include "check.h"

#include <SDL.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "assembler.h"
#include "core/file_io.h"
#include "core/formats/graphics_archive.h"
#include "core/formats/message_file.h"
#include "core/formats/opcodes.h"
#include "core/formats/script_archive.h"
#include "core/formats/voice_table.h"
#include "flow_check.h"
#include "image_io.h"
#include "project.h"

namespace fs = std::filesystem;

namespace torvane::kit {

std::string Finding::Text() const {
  std::string s = File + ": ";
  if (!What.empty()) s += What + " " + std::to_string(Number) + ": ";
  return s + Reason;
}

std::u16string UnshowableInShiftJis(const std::u16string& text) {
  std::u16string bad;
  // Opened once: a check converts every line of up to 100000 pages.
  thread_local const iconv_t cd = iconv_open("CP932", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return bad;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t units = 1;
    if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) units = 2;
    char in[4];
    for (size_t k = 0; k < units; ++k) {
      in[2 * k] = static_cast<char>(text[i + k] & 0xFF);
      in[2 * k + 1] = static_cast<char>(text[i + k] >> 8);
    }
    char outBuf[16];
    char* inPtr = in;
    char* outPtr = outBuf;
    size_t inLeft = 2 * units, outLeft = sizeof outBuf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft) {
      bad += text.substr(i, units);
    }
    i += units - 1;
  }
  return bad;
}

namespace {

// The graphics archive read an entry at a time: the index once, then each
// picture's bytes only while that picture is checked. Archives run to
// hundreds of megabytes; what a check holds stays the size of a picture.
class GraphicsArchive {
 public:
  explicit GraphicsArchive(const fs::path& path) : file_(path) {
    if (!file_.ok()) return;
    index_.resize(static_cast<size_t>(std::min<uint64_t>(file_.Size(), kArchiveIndexSize)));
    if (!file_.ReadAt(0, index_.data(), index_.size()).ok()) index_.clear();
  }
  bool ok() const { return file_.ok(); }
  uint64_t Size() const { return file_.Size(); }
  GrpEntry Entry(int n) const { return GetGraphicEntry(index_, n); }
  // The bytes of entry n's picture or mask; false when they lie outside the
  // file. Safe from several threads at once: each read names its offset.
  bool Image(int n, std::vector<uint8_t>& out) const {
    const GrpEntry e = Entry(n);
    return Part(e.ImageOffset, e.ImageSize, out);
  }
  bool Mask(int n, std::vector<uint8_t>& out) const {
    const GrpEntry e = Entry(n);
    return Part(e.MaskOffset, e.MaskSize, out);
  }

 private:
  bool Part(int32_t offset, int32_t size, std::vector<uint8_t>& out) const {
    out.clear();
    if (!RangeInFile(offset, size, file_.Size())) return false;
    out.resize(static_cast<size_t>(size));
    return file_.ReadAt(offset, out.data(), out.size()).ok();
  }

  // Reads leave the file as it was; only the call is not const.
  mutable DataFile file_;
  std::vector<uint8_t> index_;
};

struct Game {
  fs::path Dir;
  std::vector<uint8_t> Scr, Msg, Vfn;
  std::unique_ptr<GraphicsArchive> Grp;
  bool HasScr = false, HasGrp = false, HasMsg = false, HasVfn = false;
};

bool Load(const fs::path& dir, const std::string& name, std::vector<uint8_t>& out) {
  const fs::path p = ResolveGamePath(dir, name);
  return !p.empty() && ReadBinaryFile(p, out);
}

using LabelSet = std::set<std::pair<int32_t, int32_t>>;

// Beyond this many threads the decoding waits on the disk, not the cores.
constexpr unsigned kMaxDecodeThreads = 8;

// Load kinds of the graphics the engine loads itself.
struct EngineGraphic {
  int Number;
  int Kind;
};

std::vector<EngineGraphic> EngineGraphics() {
  std::vector<EngineGraphic> list = {{10, 9}, {11, 3}, {21, 0}, {22, 9}, {23, 0}, {24, 9}};
  for (int p = 1; p <= 7; ++p) {
    list.push_back({30 + p, 9});
    list.push_back({40 + p, 0});
    list.push_back({50 + p, 0});
  }
  return list;
}

class Checker {
 public:
  explicit Checker(Game& g) : g_(g) {}

  std::vector<Finding> Run() {
    CheckGraphicsFile();
    CheckMessagesFile();
    CheckScripts();
    for (const auto& eg : EngineGraphics()) {
      NeedGraphic(eg.Number, eg.Kind, "the engine loads it itself");
    }
    if (ResolveGamePath(g_.Dir, "Sound/M00.wav").empty() ||
        !FileExists(ResolveGamePath(g_.Dir, "Sound/M00.wav"))) {
      Add("Sound/M00.wav", "", 0, "missing: the engine selects it to stop the music");
    }
    return std::move(findings_);
  }

 private:
  void Add(std::string file, std::string what, int n, std::string reason) {
    findings_.push_back({std::move(file), std::move(what), n, std::move(reason)});
  }

  void CheckGraphicsFile() {
    if (!g_.HasGrp) {
      Add("GRP.ifx", "", 0, "missing");
      return;
    }
    if (g_.Grp->Size() < kArchiveIndexSize) Add("GRP.ifx", "", 0, "shorter than its index");
    // Pictures are decoded on every core, each worker taking the next
    // number; the faults are reported in number order all the same.
    std::vector<std::vector<Finding>> found(kArchiveEntries);
    std::atomic<int> next{0};
    const auto work = [&] {
      for (int n = next++; n < kArchiveEntries; n = next++) CheckGraphic(n, found[n]);
    };
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDecodeThreads);
    std::vector<std::thread> helpers;
    // SDL keeps its error text per thread, made on a thread's first decode;
    // a thread SDL did not start must give it back before it ends.
    for (unsigned t = 1; t < cores; ++t) {
      helpers.emplace_back([&work] {
        work();
        SDL_TLSCleanup();
      });
    }
    work();
    for (auto& t : helpers) t.join();
    for (auto& list : found) {
      for (auto& f : list) findings_.push_back(std::move(f));
    }
  }

  // Decodes picture n and its mask, one at a time, into `out`.
  void CheckGraphic(int n, std::vector<Finding>& out) const {
    const auto add = [&](std::string reason) {
      out.push_back({"GRP.ifx", "graphic", n, std::move(reason)});
    };
    const GraphicsArchive& grp = *g_.Grp;
    const GrpEntry e = grp.Entry(n);
    if (e.Format != kGrpBmp && e.Format != kGrpJpeg) return;
    std::vector<uint8_t> bytes;
    Image image, mask;
    std::string why;
    if (!grp.Image(n, bytes)) {
      add("index entry points outside the file");
      return;
    }
    const ImageKind kind = SniffImage(bytes);
    if ((e.Format == kGrpBmp) != (kind == ImageKind::Bmp) ||
        (e.Format == kGrpJpeg) != (kind == ImageKind::Jpeg)) {
      add(e.Format == kGrpBmp ? "marked BMP but is no BMP file"
                              : "marked JPEG but is no JPEG file");
      return;
    }
    if (!DecodeImage(bytes, image, why)) {
      add(why);
      return;
    }
    if (e.MaskSize == 0 && e.MaskOffset == 0) return;
    if (!grp.Mask(n, bytes)) {
      add("mask points outside the file");
    } else if (SniffImage(bytes) != ImageKind::Bmp || !DecodeImage(bytes, mask, why)) {
      add("mask is no readable BMP file");
    } else if (mask.Width != image.Width || mask.Height != image.Height) {
      add("mask is " + std::to_string(mask.Width) + "x" + std::to_string(mask.Height) +
          ", picture is " + std::to_string(image.Width) + "x" + std::to_string(image.Height));
    }
  }

  // A graphic loaded with `kind`; reported once per number.
  void NeedGraphic(int n, int kind, const std::string& user) {
    if (!g_.HasGrp || !checkedGraphics_.insert({n, kind}).second) return;
    if (n < 0 || n >= kArchiveEntries) {
      Add("GRP.ifx", "graphic", n, "number outside 0..2047 (" + user + ")");
      return;
    }
    const GrpEntry e = g_.Grp->Entry(n);
    if (e.Format != kGrpBmp && e.Format != kGrpJpeg) {
      Add("GRP.ifx", "graphic", n, "missing (" + user + ")");
      return;
    }
    const bool withMask = kind == 1 || kind == 2 || kind == 3;
    if (e.Format == kGrpJpeg && withMask) {
      Add("GRP.ifx", "graphic", n, "a JPEG picture is never drawn on this layer (" + user + ")");
    }
    if (withMask && e.MaskSize <= 0) {
      Add("GRP.ifx", "graphic", n, "has no mask, which this layer needs (" + user + ")");
    }
  }

  void CheckMessagesFile() {
    if (!g_.HasMsg) {
      Add("MSG.dat", "", 0, "missing");
      return;
    }
    if (g_.Msg.size() < kMsgIndexBytes) Add("MSG.dat", "", 0, "shorter than its index");
    for (int n = 1; n <= kMaxMessageNo; ++n) {
      const MessageStatus s = CheckMessageEntry(g_.Msg, n, g_.Msg.size());
      if (s == MessageStatus::NoMessage) continue;
      if (s == MessageStatus::TooManyLines) {
        Add("MSG.dat", "message", n,
            "page has " + std::to_string(GetMessageEntry(g_.Msg, n).LineCount) +
                " lines, at most 4 fit");
        continue;
      }
      if (s != MessageStatus::Ok) {
        Add("MSG.dat", "message", n, MessageStatusText(s));
        continue;
      }
      const MsgIndexEntry e = GetMessageEntry(g_.Msg, n);
      for (int i = 0; i < e.LineCount; ++i) {
        const uint8_t* block =
            g_.Msg.data() + kMsgIndexBytes + (static_cast<size_t>(e.FirstBlock) - 1 + i) * 64;
        const int units = StoredLineUnits(block);
        const std::string line = "line " + std::to_string(i + 1);
        if (units > kMaxLineUnits) {
          Add("MSG.dat", "message", n,
              line + " has " + std::to_string(units) + " UTF-16 units, only 27 are shown");
        }
        const std::u16string bad = UnshowableInShiftJis(DecodeMessageLine(block));
        if (!bad.empty()) {
          Add("MSG.dat", "message", n, line + ": Shift-JIS cannot show '" + Utf16ToUtf8(bad) + "'");
        }
      }
    }
  }

  void NeedMessage(int n, bool withVoice, const std::string& user) {
    if (!g_.HasMsg || !checkedMessages_.insert({n, withVoice}).second) return;
    if (CheckMessageEntry(g_.Msg, n, g_.Msg.size()) == MessageStatus::NoMessage || n < 1 ||
        n > kMaxMessageNo) {
      Add("MSG.dat", "message", n, "missing (" + user + ")");
    }
    if (!withVoice || !g_.HasVfn) return;
    if (static_cast<size_t>(n) * kVoiceRecordSize > g_.Vfn.size()) {
      Add("VFN.dat", "voice", n, "no record: the table ends before it (" + user + ")");
      return;
    }
    const std::string name = GetVoiceName(g_.Vfn, n);
    if (name.empty()) return;
    if (!CheckVoiceName(name).empty()) {
      Add("VFN.dat", "voice", n, "unusable file name (" + user + ")");
      return;
    }
    const fs::path p = ResolveGamePath(g_.Dir, "VOICE/" + name + ".wav");
    if (p.empty() || !FileExists(p)) {
      Add("VOICE/" + name + ".wav", "voice", n, "missing (" + user + ")");
    }
  }

  void CheckScripts() {
    if (!g_.HasScr) {
      Add("SCR.ifx", "", 0, "missing");
      return;
    }
    bool complete = true;
    std::map<int, std::vector<ScriptInstr>> bodies;
    std::map<int, LabelSet> labels;
    for (const auto& r : CheckScriptArchive(g_.Scr, &complete)) {
      if (r.Entry.Status != ScriptEntryStatus::Ok) {
        Add("SCR.ifx", "script", r.Number, ScriptEntryStatusText(r.Entry.Status));
        continue;
      }
      auto& body = bodies[r.Number];
      ReadScriptBody(g_.Scr, r.Number, body);
      for (const auto& in : body) {
        if (in.Op == op::kLabel) labels[r.Number].insert({in.C, in.D});
      }
    }
    if (!complete) Add("SCR.ifx", "", 0, "shorter than its index");
    const LabelName title = EncodeLabel("TITLE");
    if (!bodies.count(1)) {
      Add("SCR.ifx", "script", 1, "missing: the engine starts with it");
    } else if (!labels[1].count({title.C, title.D})) {
      Add("SCR.ifx", "script", 1, "has no label TITLE, where the return to the title resumes");
    }
    for (const FlowFault& f : FindFlowFaults(bodies)) {
      if (!f.Warning) {
        Add("SCR.ifx", "script", f.Script, "record " + std::to_string(f.Record) + ": " + f.Reason);
      }
    }
    for (const auto& [s, body] : bodies) {
      for (size_t i = 0; i < body.size(); ++i) {
        const ScriptInstr& in = body[i];
        const auto code = static_cast<uint16_t>(in.Op);
        const std::string user = "script " + std::to_string(s) + " record " + std::to_string(i);
        const bool litA = !(in.Flags & 0x03), litC = !(in.Flags & 0x30);
        if ((code == op::kBackground || code == op::kChara1 || code == op::kChara2) && litA &&
            in.A != 0) {
          NeedGraphic(in.A,
                      code == op::kBackground ? 0
                      : code == op::kChara1   ? 1
                                              : 2,
                      "used by " + user);
        } else if ((code == op::kMessage || code == op::kSelect) && litC && in.C != 0) {
          NeedMessage(in.C, code == op::kMessage, "used by " + user);
        }
      }
    }
  }

  Game& g_;
  std::vector<Finding> findings_;
  std::set<std::pair<int, int>> checkedGraphics_;
  std::set<std::pair<int, bool>> checkedMessages_;
};

}  // namespace

std::vector<Finding> CheckGame(const fs::path& gameDir) {
  Game g;
  g.Dir = gameDir;
  g.HasScr = Load(gameDir, "SCR.ifx", g.Scr);
  if (const fs::path grp = ResolveGamePath(gameDir, "GRP.ifx"); !grp.empty()) {
    g.Grp = std::make_unique<GraphicsArchive>(grp);
    g.HasGrp = g.Grp->ok();
  }
  g.HasMsg = Load(gameDir, "MSG.dat", g.Msg);
  g.HasVfn = Load(gameDir, "VFN.dat", g.Vfn);
  std::vector<Finding> findings;
  if (!g.HasVfn) findings.push_back({"VFN.dat", "", 0, "missing"});
  auto rest = Checker(g).Run();
  findings.insert(findings.end(), rest.begin(), rest.end());
  return findings;
}

}  // namespace torvane::kit
