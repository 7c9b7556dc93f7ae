#include "journal/replayer.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "core/config_form.h"
#include "core/data_sandbox.h"
#include "core/file_io.h"
#include "core/game_files.h"

namespace torvane::journal {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- ReplayDir

ReplayDir::ReplayDir(const fs::path& gameDir, const Header& header) {
  dir_ = MakeDataSandbox(gameDir, "torvane-replay-", error_);
  if (dir_.empty()) return;
  std::error_code ec;
  // The sound is read, never written: the folders are linked.
  for (const char* folder : {"Sound", "VOICE"}) {
    const fs::path source = ResolveGamePath(gameDir, folder);
    if (fs::is_directory(source, ec))
      fs::create_directory_symlink(fs::absolute(source), dir_ / folder, ec);
  }
  for (const SaveFile& save : header.Saves) {
    std::ofstream out(dir_ / save.Name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(save.Bytes.data()),
              static_cast<std::streamsize>(save.Bytes.size()));
    if (!out) {
      error_ = (dir_ / save.Name).string() + ": cannot be written";
      return;
    }
  }
}

ReplayDir::~ReplayDir() {
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

// ---------------------------------------------------------------- Replayer

Replayer::Replayer(Reader& journal, Host& output, ReplayOptions options)
    : journal_(journal), output_(output), options_(options) {}

void Replayer::Diverged(const std::string& what) const {
  throw Divergence(ticks_, what);
}

void Replayer::TakeStates() {
  while (!journal_.AtEnd() && IsState(journal_.Peek())) {
    switch (journal_.Take()) {
      case Tag::Keys:
        keys_ = static_cast<uint32_t>(journal_.Bounded(0, 0xFF, "held keys"));
        break;
      case Tag::Cursor: {
        const auto window = static_cast<size_t>(Window());
        cursor_[window].X = static_cast<int>(journal_.Signed());
        cursor_[window].Y = static_cast<int>(journal_.Signed());
        break;
      }
      default: {
        const auto window = static_cast<size_t>(Window());
        visible_[window] = journal_.Bounded(0, 1, "visibility") != 0;
        break;
      }
    }
  }
}

void Replayer::Expect(Tag tag) {
  TakeStates();
  if (journal_.AtEnd())
    journal_.Fail("the journal is cut short: the engine asks for " + std::string(TagName(tag)));
  const Tag next = journal_.Peek();
  if (next != tag) {
    Diverged(std::string("the engine asks for ") + TagName(tag) + ", the journal holds " +
             TagName(next));
  }
  journal_.Take();
}

bool Replayer::ExpectResult(Port port) {
  Expect(Tag::Result);
  const auto recorded = static_cast<Port>(journal_.Bounded(0, 255, "port"));
  if (recorded != port) {
    Diverged("the engine asks port " + std::to_string(static_cast<int>(port)) +
             ", the journal answers port " + std::to_string(static_cast<int>(recorded)));
  }
  return journal_.Bounded(0, 1, "answer") != 0;
}

uint64_t Replayer::ExpectNumber(Port port, uint64_t max) {
  Expect(Tag::Result);
  const auto recorded = static_cast<Port>(journal_.Bounded(0, 255, "port"));
  if (recorded != port) {
    Diverged("the engine asks port " + std::to_string(static_cast<int>(port)) +
             ", the journal answers port " + std::to_string(static_cast<int>(recorded)));
  }
  return static_cast<uint64_t>(journal_.Bounded(0, static_cast<int64_t>(max), "answer"));
}

PopupMenu Replayer::Attached() {
  return static_cast<PopupMenu>(ExpectNumber(Port::Attached, 2));
}

void Replayer::Nested() {
  for (;;) {
    TakeStates();
    if (journal_.AtEnd() || !IsDoorCall(journal_.Peek())) return;
    const uint64_t at = journal_.Offset();
    const Tag tag = journal_.Take();
    const int64_t depth = journal_.Bounded(0, 64, "depth");
    journal_.Rewind(at);
    // A call at an outer level came after this port had returned.
    if (depth < depth_) return;
    if (depth > depth_) {
      Diverged(std::string("the journal holds ") + TagName(tag) +
               " nested deeper than the engine is");
    }
    Dispatch();
  }
}

void Replayer::RunUntilCreated(HostWindow window) {
  for (;;) {
    TakeStates();
    if (journal_.AtEnd() || journal_.Peek() == Tag::End) {
      journal_.Fail("the journal ends before the window was made");
    }
    const bool created = journal_.Peek() == Tag::Created;
    const uint64_t at = journal_.Offset();
    journal_.Take();
    journal_.Bounded(0, 64, "depth");
    const bool thisWindow = created && Window() == window;
    journal_.Rewind(at);
    Dispatch();
    if (thisWindow) return;
  }
}

bool Replayer::Step() {
  if (ended_) return false;
  TakeStates();
  if (journal_.AtEnd())
    journal_.Fail("the journal is cut short after tick " + std::to_string(ticks_));
  if (journal_.Peek() == Tag::End) {
    journal_.Take();
    finalSaves_.resize(static_cast<size_t>(journal_.Bounded(0, 64, "save file count")));
    for (FileDigest& f : finalSaves_) {
      f.Name = journal_.Text(64);
      f.Size = journal_.Unsigned();
      f.Digest = journal_.Unsigned();
    }
    ended_ = true;
    if (options_.Windowed) output_.SetFrameTimer(false);
    return false;
  }
  if (!IsDoorCall(journal_.Peek())) {
    Diverged(std::string("the journal holds ") + TagName(journal_.Peek()) +
             " where the engine waits for the window system");
  }
  Dispatch();
  return true;
}

void Replayer::Dispatch() {
  const uint64_t at = journal_.Offset();
  const Tag tag = journal_.Take();
  journal_.Bounded(0, 64, "depth");
  WindowEvents& engine = *engine_;
  ++depth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  switch (tag) {
    case Tag::Created:
      engine.Created(Window());
      break;
    case Tag::Paint:
      engine.Paint(Window());
      break;
    case Tag::CloseRequested: {
      const bool answer = engine.CloseRequested();
      const bool recorded = ExpectResult(Port::CloseRequested);
      if (answer != recorded) {
        Diverged(recorded ? "the engine refused a close it allowed when recorded"
                          : "the engine allowed a close it refused when recorded");
      }
      break;
    }
    case Tag::Close:
      engine.Close();
      break;
    case Tag::MouseDown: {
      const HostWindow window = Window();
      const auto button = Enum<MouseButton>(3, "button");
      Point p;
      p.X = static_cast<int>(journal_.Signed());
      p.Y = static_cast<int>(journal_.Signed());
      engine.MouseDown(window, button, p);
      break;
    }
    case Tag::Wheel: {
      const HostWindow window = Window();
      engine.Wheel(window, static_cast<int>(journal_.Signed()));
      break;
    }
    case Tag::KeyPressed: {
      const HostWindow window = Window();
      engine.KeyPressed(window, Enum<PressedKey>(static_cast<int>(PressedKey::Digit9), "key"));
      break;
    }
    case Tag::PadChanged: {
      const auto button = Enum<PadButton>(static_cast<int>(PadButton::Down), "pad button");
      engine.PadChanged(button, journal_.Bounded(0, 1, "pad state") != 0);
      break;
    }
    case Tag::DataFilesChanged:
      engine.DataFilesChanged();
      break;
    case Tag::MenuOpening:
      engine.MenuOpening(Enum<PopupMenu>(2, "menu"));
      break;
    case Tag::SlotListOpening:
      engine.SlotListOpening(Enum<SlotList>(3, "slot list"));
      break;
    case Tag::MenuPicked: {
      const auto item = Enum<MenuItem>(static_cast<int>(MenuItem::Quit), "menu item");
      if (auto it = menuEnabled_.find(item); it != menuEnabled_.end() && !it->second) {
        Diverged("menu item " + std::to_string(static_cast<int>(item)) +
                 " was picked but the engine does not offer it now");
      }
      engine.MenuPicked(item);
      break;
    }
    case Tag::SlotPicked: {
      const auto list = Enum<SlotList>(3, "slot list");
      const int slot = static_cast<int>(journal_.Bounded(1, kSlotItemCount, "slot"));
      if (auto it = slotEnabled_.find({list, slot}); it != slotEnabled_.end() && !it->second) {
        Diverged("slot " + std::to_string(slot) + " of list " +
                 std::to_string(static_cast<int>(list)) +
                 " was picked but the engine does not offer it now");
      }
      engine.SlotPicked(list, slot);
      break;
    }
    case Tag::TimerFired: {
      const auto timer = Enum<EngineTimer>(2, "timer");
      if (timer == EngineTimer::Frame && depth_ == 1) ++ticks_;
      engine.TimerFired(timer);
      break;
    }
    default:
      throw JournalError(
          std::string("a record of unknown kind ") + std::to_string(static_cast<int>(tag)), at);
  }
}

// ---- the ports

uint32_t Replayer::TickCount() {
  Expect(Tag::Clock);
  now_ += static_cast<uint32_t>(static_cast<int32_t>(journal_.Signed()));
  return now_;
}

void Replayer::SetFrameTimer(bool) {
  // In the window the host's frame timer drives the replay, one door call
  // of the journal a beat, until the journal ends.
  if (options_.Windowed) output_.SetFrameTimer(!ended_);
}

bool Replayer::KeyHeld(HostKey key) {
  TakeStates();
  return (keys_ >> static_cast<int>(key)) & 1u;
}

Point Replayer::CursorPos(HostWindow window) {
  TakeStates();
  return cursor_[static_cast<size_t>(window)];
}

bool Replayer::WindowVisible(HostWindow window) {
  TakeStates();
  return visible_[static_cast<size_t>(window)];
}

void Replayer::ProcessMessages() {
  // The window keeps painting; what the player does now goes nowhere.
  if (options_.Windowed) output_.ProcessMessages();
  Nested();
}

Point Replayer::ClientToScreen(HostWindow window, Point client) {
  output_.ClientToScreen(window, client);
  Expect(Tag::Point);
  Point p;
  p.X = static_cast<int>(journal_.Signed());
  p.Y = static_cast<int>(journal_.Signed());
  return p;
}

bool Replayer::SetWindowShape(HostWindow window, const std::vector<Rect>& rects) {
  output_.SetWindowShape(window, rects);
  return ExpectResult(Port::SetWindowShape);
}

bool Replayer::TestFullScreen() {
  return ExpectResult(Port::TestFullScreen);
}

std::vector<SavedWindow> Replayer::EnumWindows() {
  Expect(Tag::Windows);
  std::vector<SavedWindow> windows(static_cast<size_t>(journal_.Bounded(0, 256, "window count")));
  for (SavedWindow& w : windows) {
    w.Left = static_cast<int32_t>(journal_.Signed());
    w.Top = static_cast<int32_t>(journal_.Signed());
    w.Width = static_cast<int32_t>(journal_.Signed());
    w.Height = static_cast<int32_t>(journal_.Signed());
    w.Wnd = static_cast<WindowHandle>(journal_.Unsigned());
  }
  return windows;
}

void Replayer::SetFullScreen(bool on) {
  output_.SetFullScreen(on);
  Nested();
}

bool Replayer::MoveWindow(WindowHandle, const SavedWindow&) {
  // The recorded handles name windows of the recorded session.
  Nested();
  return ExpectResult(Port::MoveWindow);
}

void Replayer::CreateMenus(const std::vector<MenuItemInfo>& items) {
  output_.CreateMenus(items);
}

void Replayer::SetMenuEnabled(MenuItem item, bool enabled) {
  menuEnabled_[item] = enabled;
  output_.SetMenuEnabled(item, enabled);
}

void Replayer::SetSlotItem(SlotList list, int slot, const std::string& caption, bool enabled) {
  slotEnabled_[{list, slot}] = enabled;
  output_.SetSlotItem(list, slot, caption, enabled);
}

void Replayer::ShowError(const std::string& text, const std::string&) {
  errors_.push_back(text);
  std::fprintf(stderr, "Torvane: replay: error box at tick %lld: %s\n",
               static_cast<long long>(ticks_), text.c_str());
  Nested();
}

void Replayer::ShowModal(TQueryForm& form) {
  Nested();
  Expect(Tag::Query);
  form.QueryResult = static_cast<int>(journal_.Signed());
}

void Replayer::ShowModal(TCommentForm& form) {
  Nested();
  Expect(Tag::Comment);
  const int result = static_cast<int>(journal_.Signed());
  std::u16string text(static_cast<size_t>(journal_.Bounded(0, 256, "comment length")), u'\0');
  for (char16_t& c : text) c = static_cast<char16_t>(journal_.Bounded(0, 0xFFFF, "character"));
  form.SetText(text);
  form.QueryResult = result;
}

void Replayer::ShowModal(TConfigForm& form) {
  form.FormShow();
  Nested();
  Expect(Tag::Settings);
  const bool effectsOn = journal_.Bounded(0, 1, "effects") != 0;
  const bool normalSpeed = journal_.Bounded(0, 1, "message speed") != 0;
  int positions[4];
  for (int& p : positions) p = static_cast<int>(journal_.Bounded(0, 100, "slider position"));
  const bool back = journal_.Bounded(0, 1, "closed by its button") != 0;
  // As the player did it: through the form's own handlers, so that the
  // running sound changes with the sliders.
  if (effectsOn != form.RB_EffOn) effectsOn ? form.RB_EffOnClick() : form.RB_EffOffClick();
  if (normalSpeed != form.RB_MsgNrml) normalSpeed ? form.RB_MsgNrmlClick() : form.RB_MsgFastClick();
  TrackBar* bars[] = {&form.MsgTime, &form.BgmVol, &form.VoiceVol, &form.SeVol};
  for (int i = 0; i < 4; ++i) form.SetPosition(*bars[i], positions[i]);
  if (back) form.Back();
}

std::string Replayer::MountTable() {
  Expect(Tag::Mounts);
  return journal_.Text(1 << 20);
}

bool Replayer::OpenAudio(AudioSource& source) {
  const bool open = ExpectResult(Port::OpenAudio);
  if (open) {
    source_ = &source;
    if (options_.Windowed) output_.OpenAudio(ring_);
  }
  return open;
}

void Replayer::CloseAudio() {
  if (options_.Windowed && source_) output_.CloseAudio();
  source_ = nullptr;
}

void Replayer::PumpAudio() {
  if (!source_) return;
  if (options_.Windowed) output_.PumpAudio();
  Expect(Tag::Audio);
  const auto frames = static_cast<size_t>(journal_.Bounded(0, AudioRing::kCapacity, "frames"));
  if (frames == 0) return;
  if (options_.Windowed) {
    ring_.Fill(*source_, frames);
  } else {
    scratch_.resize(frames * kAudioChannels);
    source_->MixFrames(scratch_.data(), frames);
  }
}

}  // namespace torvane::journal
