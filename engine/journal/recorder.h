// The recorder: stands in the one door and in front of the ports, and writes
// every door call and every answer of a port into a journal while the engine
// plays as usual.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/game_files.h"
#include "core/host.h"
#include "core/window_events.h"
#include "journal/journal.h"

namespace torvane::journal {

// Sound mixed ahead on the main thread for the card to take: the engine's
// mixer then changes only when the engine pumps, at a place the journal
// keeps, and a replay mixes exactly the same frames.
class AudioRing : public AudioSource {
 public:
  static constexpr size_t kCapacity = kAudioRate;  // one second
  // How far ahead of the card the ring is filled at each pump.
  static constexpr size_t kAhead = kAudioRate / 4;
  // The card's side: what was mixed, then silence.
  void MixFrames(int16_t* out, size_t frames) override;
  size_t Level();
  // Mixes `frames` frames from `source` into the ring.
  void Fill(AudioSource& source, size_t frames);

 private:
  std::mutex lock_;
  std::vector<int16_t> ring_ = std::vector<int16_t>(kCapacity * kAudioChannels);
  size_t read_ = 0, level_ = 0;  // in frames
  std::vector<int16_t> scratch_;
};

using EngineFactory = std::function<std::unique_ptr<WindowEvents>(Host& host)>;

// The ports as the recorder passes them on: each answer is written down.
class RecordingHost : public Host {
 public:
  RecordingHost(Host& inner, Writer& out) : inner_(inner), out_(out) {}

  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override { inner_.Sleep(ms); }
  void SetFrameTimer(bool enabled) override { inner_.SetFrameTimer(enabled); }
  void SetSoundTimer(bool enabled) override { inner_.SetSoundTimer(enabled); }
  void Mark(const char* step) override { inner_.Mark(step); }
  bool KeyHeld(HostKey key) override;
  Point CursorPos(HostWindow window) override;
  void ProcessMessages(PumpPoint where) override {
    const PumpScope at(pump_, where);
    inner_.ProcessMessages(where);
  }
  void Draw(HostWindow window, int x, int y, PixelView src, Rect srcRect) override {
    inner_.Draw(window, x, y, src, srcRect);
  }
  void SetClientSize(int width, int height) override { inner_.SetClientSize(width, height); }
  void ShowModeMark(ModeMark mark) override { inner_.ShowModeMark(mark); }
  void ShowWindow(HostWindow window, bool visible) override { inner_.ShowWindow(window, visible); }
  bool WindowVisible(HostWindow window) override;
  void ShowDebugWindow(TDebugWindow& form, bool visible) override {
    inner_.ShowDebugWindow(form, visible);
  }
  void CloseMainWindow() override {
    const PumpScope at(pump_, PumpPoint::Modal);
    inner_.CloseMainWindow();
  }
  Point ClientToScreen(HostWindow window, Point client) override;
  void MoveWindowTo(HostWindow window, Point screen) override {
    inner_.MoveWindowTo(window, screen);
  }
  void StartSystemMove(HostWindow window) override { inner_.StartSystemMove(window); }
  bool SetWindowShape(HostWindow window, const std::vector<Rect>& rects) override {
    return Answer(Port::SetWindowShape, inner_.SetWindowShape(window, rects));
  }
  bool TestFullScreen() override { return Answer(Port::TestFullScreen, inner_.TestFullScreen()); }
  std::vector<SavedWindow> EnumWindows() override;
  void SetFullScreen(bool on) override {
    const PumpScope at(pump_, PumpPoint::Modal);
    inner_.SetFullScreen(on);
  }
  void SetMainWindowFrame(WindowFrame frame) override { inner_.SetMainWindowFrame(frame); }
  void CentreMainWindow() override { inner_.CentreMainWindow(); }
  bool MoveWindow(WindowHandle window, const SavedWindow& place) override {
    bool moved;
    {
      const PumpScope at(pump_, PumpPoint::Modal);
      moved = inner_.MoveWindow(window, place);
    }
    return Answer(Port::MoveWindow, moved);
  }
  void CreateMenus(const std::vector<MenuItemInfo>& items) override { inner_.CreateMenus(items); }
  void AttachMenu(PopupMenu menu) override { inner_.AttachMenu(menu); }
  PopupMenu Attached() override {
    return static_cast<PopupMenu>(Number(Port::Attached, static_cast<uint64_t>(inner_.Attached())));
  }
  void SetSlotPicture(SlotList list, int slot, PixelView picture) override {
    inner_.SetSlotPicture(list, slot, picture);
  }
  void SetMenuChecked(MenuItem item, bool checked) override {
    inner_.SetMenuChecked(item, checked);
  }
  void SetMenuEnabled(MenuItem item, bool enabled) override {
    inner_.SetMenuEnabled(item, enabled);
  }
  void SetMenuCaption(MenuItem item, const std::string& caption) override {
    inner_.SetMenuCaption(item, caption);
  }
  void SetSlotItem(SlotList list, int slot, const std::string& caption, bool enabled) override {
    inner_.SetSlotItem(list, slot, caption, enabled);
  }
  void SetSlotChecked(SlotList list, int slot, bool checked) override {
    inner_.SetSlotChecked(list, slot, checked);
  }
  void PopupMenuAt(PopupMenu menu, Point clientPoint) override {
    const PumpScope at(pump_, PumpPoint::Modal);
    inner_.PopupMenuAt(menu, clientPoint);
  }
  void ShowError(const std::string& text, const std::string& detail) override {
    const PumpScope at(pump_, PumpPoint::Modal);
    inner_.ShowError(text, detail);
  }
  void ShowModal(TQueryForm& form) override;
  void ShowModal(TCommentForm& form) override;
  void ShowModal(TConfigForm& form) override;
  std::string MountTable() override;
  bool OpenAudio(AudioSource& source) override;
  void CloseAudio() override;
  void PumpAudio() override;

  bool Answer(Port port, bool value);
  uint64_t Number(Port port, uint64_t value);
  // The pump point the engine is in now: where an event that arrives now is
  // taken.
  PumpPoint Pump() const { return pump_; }

 private:
  // The pump point for the span of one port call.
  struct PumpScope {
    PumpScope(PumpPoint& pump, PumpPoint now) : pump_(pump), was_(pump) { pump = now; }
    ~PumpScope() { pump_ = was_; }
    PumpScope(const PumpScope&) = delete;
    PumpScope& operator=(const PumpScope&) = delete;
    PumpPoint& pump_;
    PumpPoint was_;
  };
  PumpPoint pump_ = PumpPoint::Top;
  Host& inner_;
  Writer& out_;
  uint32_t lastTick_ = 0;
  uint32_t keys_ = 0;
  std::array<Point, 2> cursor_{};
  std::array<bool, 2> visible_{};
  AudioSource* source_ = nullptr;
  AudioRing ring_;
};

// The door as the recorder passes it on. Owns the engine behind it and the
// ports in front of it; the end of the session is written as it goes.
class RecordingDoor : public WindowEvents {
 public:
  // Null and `error` when the journal cannot be made; the caller plays
  // without one.
  // The data files are digested in `dirs.ProgramDir`; the save files are
  // kept from and digested in `dirs.SaveDir`.
  static std::unique_ptr<WindowEvents> Make(Host& host, const GameDirs& dirs,
                                            const std::filesystem::path& journal,
                                            const EngineFactory& makeEngine, std::string& error);
  ~RecordingDoor() override;

  void Deliver(const Event& event) override;
  bool CloseRequested() override;
  bool Closed() const override { return engine_->Closed(); }
  std::vector<std::filesystem::path> DataFilesToWatch() const override {
    return engine_->DataFilesToWatch();
  }

 private:
  RecordingDoor(Host& host, std::filesystem::path saveDir)
      : host_(host, out_), saveDir_(std::move(saveDir)) {}
  // Writes the call's tag, depth and pump point; the call runs one level
  // deeper.
  void Call(Tag tag);
  void Finish();

  Writer out_;
  RecordingHost host_;
  std::filesystem::path saveDir_;
  std::unique_ptr<WindowEvents> engine_;
  int depth_ = 0;
  bool finished_ = false;
};

}  // namespace torvane::journal
