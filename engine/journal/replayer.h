// The replayer: plays a journal back into an engine. It answers the engine's
// ports from the journal and makes the journal's door calls, each at the
// place the engine heard it; what the engine draws, shows and plays goes on
// to an output host (the real windows, or a headless screen).
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/window_events.h"
#include "journal/journal.h"
#include "journal/recorder.h"

namespace torvane::journal {

// The engine did something other than it did when the journal was written.
class Divergence : public std::runtime_error {
 public:
  Divergence(int64_t tick, const std::string& what)
      : std::runtime_error("tick " + std::to_string(tick) + ": " + what), Tick(tick) {}
  int64_t Tick;
};

// A directory of its own for a replayed engine: the game's data files and
// sound folders linked in, and the journal's starting save files written
// there. Nothing of the game directory is written; the directory goes when
// this does.
class ReplayDir {
 public:
  ReplayDir(const std::filesystem::path& gameDir, const Header& header);
  ~ReplayDir();
  ReplayDir(const ReplayDir&) = delete;
  ReplayDir& operator=(const ReplayDir&) = delete;
  const std::filesystem::path& Path() const { return dir_; }
  // Empty when the directory was made.
  const std::string& Error() const { return error_; }

 private:
  std::filesystem::path dir_;
  std::string error_;
};

struct ReplayOptions {
  // Sleep as the engine asks (watching in the window), or never (headless).
  bool Paced = false;
  // The output host has real windows and a sound card: menus, dialogs and
  // moves are not shown, sound is played.
  bool Windowed = false;
};

class Replayer : public Host {
 public:
  Replayer(Reader& journal, Host& output, ReplayOptions options);

  // The engine the journal's door calls go to.
  void SetEngine(WindowEvents& engine) { engine_ = &engine; }
  // Runs the next door call at the top; false once the journal has ended
  // (Ended) or holds nothing more. Throws Divergence and JournalError.
  bool Step();
  // Runs door calls until the journal's Created of `window` has run.
  void RunUntilCreated(HostWindow window);
  bool Ended() const { return ended_; }
  // Frame ticks run so far.
  int64_t Ticks() const { return ticks_; }
  // The save files as the recorded session left them (read at the end).
  const std::vector<FileDigest>& FinalSaves() const { return finalSaves_; }
  // Error boxes the engine showed, in order.
  const std::vector<std::string>& Errors() const { return errors_; }

  // ---- Host
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override {
    if (options_.Paced) output_.Sleep(ms);
  }
  void SetFrameTimer(bool enabled) override;
  void SetSoundTimer(bool enabled) override { output_.SetSoundTimer(enabled); }
  void Mark(const char* step) override { output_.Mark(step); }
  bool KeyHeld(HostKey key) override;
  Point CursorPos(HostWindow window) override;
  void ProcessMessages(PumpPoint where) override;
  void Draw(HostWindow window, int x, int y, PixelView src, Rect srcRect) override {
    output_.Draw(window, x, y, src, srcRect);
  }
  void SetClientSize(int width, int height) override { output_.SetClientSize(width, height); }
  void ShowModeMark(ModeMark mark) override { output_.ShowModeMark(mark); }
  void ShowWindow(HostWindow window, bool visible) override { output_.ShowWindow(window, visible); }
  bool WindowVisible(HostWindow window) override;
  void ShowDebugWindow(TDebugWindow& form, bool visible) override {
    output_.ShowDebugWindow(form, visible);
  }
  void CloseMainWindow() override { Nested(PumpPoint::Modal); }
  Point ClientToScreen(HostWindow window, Point client) override;
  void MoveWindowTo(HostWindow window, Point screen) override {
    output_.MoveWindowTo(window, screen);
  }
  void StartSystemMove(HostWindow) override {}
  bool SetWindowShape(HostWindow window, const std::vector<Rect>& rects) override;
  bool TestFullScreen() override;
  std::vector<SavedWindow> EnumWindows() override;
  void SetFullScreen(bool on) override;
  void SetMainWindowFrame(WindowFrame frame) override { output_.SetMainWindowFrame(frame); }
  void CentreMainWindow() override { output_.CentreMainWindow(); }
  bool MoveWindow(WindowHandle window, const SavedWindow& place) override;
  void CreateMenus(const std::vector<MenuItemInfo>& items) override;
  void AttachMenu(PopupMenu menu) override { output_.AttachMenu(menu); }
  PopupMenu Attached() override;
  void SetSlotPicture(SlotList list, int slot, PixelView picture) override {
    output_.SetSlotPicture(list, slot, picture);
  }
  void SetMenuChecked(MenuItem item, bool checked) override {
    output_.SetMenuChecked(item, checked);
  }
  void SetMenuEnabled(MenuItem item, bool enabled) override;
  void SetMenuCaption(MenuItem item, const std::string& caption) override {
    output_.SetMenuCaption(item, caption);
  }
  void SetSlotItem(SlotList list, int slot, const std::string& caption, bool enabled) override;
  void SetSlotChecked(SlotList list, int slot, bool checked) override {
    output_.SetSlotChecked(list, slot, checked);
  }
  void PopupMenuAt(PopupMenu, Point) override { Nested(PumpPoint::Modal); }
  void ShowError(const std::string& text, const std::string& detail) override;
  void ShowModal(TQueryForm& form) override;
  void ShowModal(TCommentForm& form) override;
  void ShowModal(TConfigForm& form) override;
  std::string MountTable() override;
  bool OpenAudio(AudioSource& source) override;
  void CloseAudio() override;
  void PumpAudio() override;

 private:
  // Takes the state records at the head of the journal.
  void TakeStates();
  // Runs the door calls the journal holds at this depth: the calls that
  // arrived while the engine was inside the port it is calling now, which
  // takes them at the pump point `where`.
  void Nested(PumpPoint where);
  struct CallHead {
    Tag Tagged = Tag::End;
    int64_t Depth = 0;
    PumpPoint Pump = PumpPoint::Top;
  };
  const CallHead& NextCall();
  // Whether a door call comes next (after any state).
  bool DoorCallNext();
  // Refuses a pick of a menu item or slot the engine does not offer now.
  void Check(const Event& event) const;
  // Reads the next door call and makes it; the event made, if it was one.
  std::optional<Event> Dispatch();
  // Takes the next record, which must be `tag` (after any state).
  void Expect(Tag tag);
  bool ExpectResult(Port port);
  // A number a port returned, at most `max`.
  uint64_t ExpectNumber(Port port, uint64_t max);
  [[noreturn]] void Diverged(const std::string& what) const;
  template <typename E>
  E Enum(int64_t last, const char* what) {
    return static_cast<E>(journal_.Bounded(0, last, what));
  }
  HostWindow Window() { return Enum<HostWindow>(1, "window"); }

  Reader& journal_;
  Host& output_;
  ReplayOptions options_;
  WindowEvents* engine_ = nullptr;
  int depth_ = 0;
  std::optional<CallHead> pending_;
  int64_t ticks_ = 0;
  bool ended_ = false;
  uint32_t now_ = 0;
  uint32_t keys_ = 0;
  std::array<Point, 2> cursor_{};
  std::array<bool, 2> visible_{};
  // What the engine offers in its menus, to tell a pick it would not take.
  std::map<MenuItem, bool> menuEnabled_;
  std::map<std::pair<SlotList, int>, bool> slotEnabled_;
  AudioSource* source_ = nullptr;
  AudioRing ring_;
  std::vector<int16_t> scratch_;
  std::vector<FileDigest> finalSaves_;
  std::vector<std::string> errors_;
};

}  // namespace torvane::journal
