/*
 * Builds the engine's world at start-up and puts the first picture on the window. FormCreate loads
 * the index tables, creates surfaces and font, and readies the system and save files, then sets
 * the state to kInitGame and starts the timers last. A failure it reports makes it return early,
 * with the frame timer not started. InitGame clears and composes the screen again and moves the
 * state on to kTaskScript.
 */
#include "core/form1.h"

#include <sys/stat.h>

#include <cstring>

#include "core/media_root.h"

namespace torvane {

TForm1::TForm1(Host& h, std::filesystem::path programDir)
    : host(h), ProgramDir(std::move(programDir)) {
  GameState = BlankGameState();
  PreviewState = BlankGameState();
  // Filling it byte by byte requires SystemState to stay a trivially copyable struct, without
  // strings or vectors.
  std::memset(&SystemState, 0, sizeof SystemState);
}

std::filesystem::path TForm1::DataPath(const std::string& name) const {
  return ResolveGamePath(ProgramDir, name);
}

// Returns false after showing the box, so that a start-up step can report and leave in one `if`.
bool TForm1::ReportIo(const IoStatus& status) {
  if (status.ok()) return true;
  host.ShowError(status.Text());
  return false;
}

// The flag and the host's timer change together here; setting one alone would let them disagree.
void TForm1::EnableTimer(bool enabled) {
  DXTimer1Enabled = enabled;
  host.SetFrameTimer(enabled);
}

void TForm1::CreateSurfaces() {
  const auto full = [] { return Surface(kScreenWidth, kScreenHeight, PixelFormat::Bgr24); };
  const auto strip = [] { return Surface(kScreenWidth, kMsgWinHeight, PixelFormat::Bgr24); };
  const auto fade = [] { return Surface(kScreenWidth, kScreenHeight, PixelFormat::Bgra32); };
  BgBmp = full();
  Chara1Bmp = full();
  Chara1Mask = full();
  Chara2Bmp = full();
  Chara2Mask = full();
  PartsBmp = full();
  CompBmp = full();
  UnderStripBmp = strip();
  ScreenBmp = full();
  FloatScreenBmp = strip();
  MsgWinBmp = strip();
  MsgWinMask = strip();
  MsgBaseBmp = strip();
  MsgBmp = strip();
  FloatMsgBmp = strip();
  SelectHiBmp = strip();
  FloatSelectHiBmp = strip();
  FadeBmp1 = fade();
  FadeBmp2 = fade();
  FadeBmp3 = fade();
}

void TForm1::FormCreate() {
  SavedWindowList.clear();
  GameState = BlankGameState();

  const std::filesystem::path root = FindMediaRoot(
      host.MountTable(), [](const std::filesystem::path& p) { return FileExists(p); });
  MediaRoot = root.empty() ? ProgramDir : root;

  // Clear a read-only mark on the data files; failures do not matter.
  for (const char* name : {"GRP.IFX", "SCR.IFX", "MSG.DAT", "VFN.DAT"}) {
    const std::filesystem::path p = DataPath(name);
    struct stat st;
    // The mask drops the file-type bits that chmod does not take: a mode of 0100444 becomes 0444,
    // then 0644 with the owner's write bit.
    if (::stat(p.c_str(), &st) == 0) ::chmod(p.c_str(), (st.st_mode & 07777) | S_IWUSR);
  }

  struct IndexFile {
    const char* name;
    std::vector<uint8_t>& table;
    size_t size;
  };
  // `table` is a reference, so the by-value loop copy still fills the member. The spelling differs
  // from the names above, which is fine because DataPath matches without regard to case.
  for (IndexFile f : {IndexFile{"GRP.ifx", GrpIndex, kGrpIndexSize},
                      IndexFile{"SCR.ifx", ScrIndex, kScrIndexSize},
                      IndexFile{"MSG.dat", MsgIndex, kMsgIndexSize}}) {
    // Read into a local first, so a failed read leaves the member table as it was.
    std::vector<uint8_t> table(f.size);
    if (!ReportIo(ReadBlock(DataPath(f.name), table.data(), f.size, false))) return;
    f.table = std::move(table);
  }

  CreateSurfaces();
  std::string fontError;
  if (!MsgFont.Open(fontError)) {
    host.ShowError(fontError);
    return;
  }

  if (!CheckSystemFile()) {
    SystemState = DefaultSystemState();
    if (!ReportIo(CreateSystemFile())) return;
    std::memset(SystemState.KidokuBits, 0, sizeof SystemState.KidokuBits);
  }
  // Runs whether the file was just created or already there. SystemFileLoaded is set only once
  // this read has succeeded.
  if (!ReportIo(ReadSystemFile())) return;
  SystemFileLoaded = true;

  for (int slot = 1; slot <= kSlotCount; ++slot) {
    // Slots count from 1. A slot that passes the check is left alone, as && then skips the
    // creation.
    if (!CheckSaveFile(slot) && !ReportIo(CreateSaveFile(slot))) return;
  }

  host.SetClientSize(kScreenWidth, kScreenHeight);

  ClearBitmap(0);
  ClearBitmap(1);
  ClearBitmap(2);
  CopyRect(ScreenBmp, 0, 0, BgBmp, Rect{0, 0, kScreenWidth, kScreenHeight});
  host.Draw(HostWindow::Main, 0, 0, BgBmp, Rect{0, 0, kScreenWidth, kScreenHeight});

  ReadScript(1);

  try {
    ReadGraphic(3, 11);
    ReadGraphic(9, 10);
  } catch (const EngineFault& fault) {
    // As an error in a tick: shown, and the frame timer is never started.
    host.ShowError(fault.what());
    return;
  }

  // The state is set before the timers start, so the first tick already finds kInitGame.
  EngineState = state::kInitGame;
  host.AttachMenu(HostMenu::None);
  host.SetSoundTimer(true);
  EnableTimer(true);
}

void TForm1::InitGame() {
  host.ShowDebugWindow(FileExists(DataPath("開発用窓表示許可札.txt")));

  ClearBitmap(0);
  ClearBitmap(1);
  ClearBitmap(2);
  CreateCompBmp();

  const Rect all{0, 0, kScreenWidth, kScreenHeight};
  CopyRect(ScreenBmp, 0, 0, CompBmp, all);
  host.Draw(HostWindow::Main, 0, 0, CompBmp, all);

  EngineState = state::kTaskScript;
  ScriptPos() = -1;
}

}  // namespace torvane
