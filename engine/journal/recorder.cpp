#include "journal/recorder.h"

#include <algorithm>
#include <cstring>

#include "core/config_form.h"

namespace torvane::journal {

namespace {

uint32_t KeyBit(HostKey key) {
  return 1u << static_cast<int>(key);
}

}  // namespace

// ---------------------------------------------------------------- AudioRing

void AudioRing::MixFrames(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> hold(lock_);
  const size_t take = std::min(frames, level_);
  for (size_t done = 0; done < take;) {
    const size_t run = std::min(take - done, kCapacity - read_);
    std::memcpy(out + done * kAudioChannels, &ring_[read_ * kAudioChannels],
                run * kAudioChannels * sizeof(int16_t));
    read_ = (read_ + run) % kCapacity;
    done += run;
  }
  level_ -= take;
  std::memset(out + take * kAudioChannels, 0, (frames - take) * kAudioChannels * sizeof(int16_t));
}

size_t AudioRing::Level() {
  std::lock_guard<std::mutex> hold(lock_);
  return level_;
}

void AudioRing::Fill(AudioSource& source, size_t frames) {
  scratch_.resize(frames * kAudioChannels);
  source.MixFrames(scratch_.data(), frames);
  std::lock_guard<std::mutex> hold(lock_);
  frames = std::min(frames, kCapacity - level_);
  size_t write = (read_ + level_) % kCapacity;
  for (size_t done = 0; done < frames;) {
    const size_t run = std::min(frames - done, kCapacity - write);
    std::memcpy(&ring_[write * kAudioChannels], &scratch_[done * kAudioChannels],
                run * kAudioChannels * sizeof(int16_t));
    write = (write + run) % kCapacity;
    done += run;
  }
  level_ += frames;
}

// ---------------------------------------------------------------- RecordingHost

uint32_t RecordingHost::TickCount() {
  const uint32_t now = inner_.TickCount();
  out_.Tagged(Tag::Clock);
  out_.Signed(static_cast<int32_t>(now - lastTick_));
  lastTick_ = now;
  return now;
}

bool RecordingHost::KeyHeld(HostKey key) {
  const bool held = inner_.KeyHeld(key);
  const uint32_t keys = held ? keys_ | KeyBit(key) : keys_ & ~KeyBit(key);
  if (keys != keys_) {
    keys_ = keys;
    out_.Tagged(Tag::Keys);
    out_.Unsigned(keys_);
  }
  return held;
}

Point RecordingHost::CursorPos(HostWindow window) {
  const Point at = inner_.CursorPos(window);
  Point& last = cursor_[static_cast<size_t>(window)];
  if (at.X != last.X || at.Y != last.Y) {
    last = at;
    out_.Tagged(Tag::Cursor);
    out_.Unsigned(static_cast<uint64_t>(window));
    out_.Signed(at.X);
    out_.Signed(at.Y);
  }
  return at;
}

bool RecordingHost::WindowVisible(HostWindow window) {
  const bool visible = inner_.WindowVisible(window);
  bool& last = visible_[static_cast<size_t>(window)];
  if (visible != last) {
    last = visible;
    out_.Tagged(Tag::Visible);
    out_.Unsigned(static_cast<uint64_t>(window));
    out_.Unsigned(visible);
  }
  return visible;
}

Point RecordingHost::ClientToScreen(HostWindow window, Point client) {
  const Point at = inner_.ClientToScreen(window, client);
  out_.Tagged(Tag::Point);
  out_.Signed(at.X);
  out_.Signed(at.Y);
  return at;
}

std::vector<SavedWindow> RecordingHost::EnumWindows() {
  std::vector<SavedWindow> windows = inner_.EnumWindows();
  out_.Tagged(Tag::Windows);
  out_.Unsigned(windows.size());
  for (const SavedWindow& w : windows) {
    out_.Signed(w.Left);
    out_.Signed(w.Top);
    out_.Signed(w.Width);
    out_.Signed(w.Height);
    out_.Unsigned(w.Wnd);
  }
  return windows;
}

void RecordingHost::ShowModal(TQueryForm& form) {
  inner_.ShowModal(form);
  out_.Tagged(Tag::Query);
  out_.Signed(form.QueryResult);
}

void RecordingHost::ShowModal(TCommentForm& form) {
  inner_.ShowModal(form);
  out_.Tagged(Tag::Comment);
  out_.Signed(form.QueryResult);
  out_.Unsigned(form.Text.size());
  for (char16_t c : form.Text) out_.Unsigned(c);
}

void RecordingHost::ShowModal(TConfigForm& form) {
  inner_.ShowModal(form);
  // The dialog's controls as the player left them: a replay sets them again
  // through the form's own handlers.
  out_.Tagged(Tag::Settings);
  out_.Unsigned(form.RB_EffOn ? 1 : 0);
  out_.Unsigned(form.RB_MsgNrml ? 1 : 0);
  for (const TrackBar* bar : {&form.MsgTime, &form.BgmVol, &form.VoiceVol, &form.SeVol}) {
    out_.Unsigned(static_cast<uint64_t>(std::max(bar->Position, 0)));
  }
  out_.Unsigned(form.Closed ? 1 : 0);
}

std::string RecordingHost::MountTable() {
  std::string mounts = inner_.MountTable();
  out_.Tagged(Tag::Mounts);
  out_.Text(mounts);
  return mounts;
}

bool RecordingHost::Answer(Port port, bool value) {
  out_.Tagged(Tag::Result);
  out_.Unsigned(static_cast<uint64_t>(port));
  out_.Unsigned(value);
  return value;
}

uint64_t RecordingHost::Number(Port port, uint64_t value) {
  out_.Tagged(Tag::Result);
  out_.Unsigned(static_cast<uint64_t>(port));
  out_.Unsigned(value);
  return value;
}

bool RecordingHost::OpenAudio(AudioSource& source) {
  source_ = &source;
  return Answer(Port::OpenAudio, inner_.OpenAudio(ring_));
}

void RecordingHost::CloseAudio() {
  inner_.CloseAudio();
  source_ = nullptr;
}

void RecordingHost::PumpAudio() {
  inner_.PumpAudio();
  if (!source_) return;
  const size_t level = ring_.Level();
  const size_t frames = level < AudioRing::kAhead ? AudioRing::kAhead - level : 0;
  if (frames > 0) ring_.Fill(*source_, frames);
  out_.Tagged(Tag::Audio);
  out_.Unsigned(frames);
}

// ---------------------------------------------------------------- RecordingDoor

class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

std::unique_ptr<WindowEvents> RecordingDoor::Make(Host& host, const GameDirs& dirs,
                                                  const std::filesystem::path& journal,
                                                  const EngineFactory& makeEngine,
                                                  std::string& error) {
  std::unique_ptr<RecordingDoor> door(new RecordingDoor(host, dirs.SaveDir));
  Header header;
  header.Build = BuildId();
  header.Data = DigestGameData(dirs.ProgramDir);
  header.Saves = ReadSaveFiles(dirs.SaveDir);
  if (!door->out_.Open(journal, header, error)) return nullptr;
  door->engine_ = makeEngine(door->host_);
  return door;
}

RecordingDoor::~RecordingDoor() {
  Finish();
}

void RecordingDoor::Finish() {
  if (finished_) return;
  finished_ = true;
  out_.Tagged(Tag::End);
  const std::vector<FileDigest> saves = DigestSaveFiles(saveDir_);
  out_.Unsigned(saves.size());
  for (const FileDigest& f : saves) {
    out_.Text(f.Name);
    out_.Unsigned(f.Size);
    out_.Unsigned(f.Digest);
  }
  out_.Close();
}

void RecordingDoor::Call(Tag tag) {
  out_.Tagged(tag);
  out_.Unsigned(static_cast<uint64_t>(depth_));
}

void RecordingDoor::Created(HostWindow window) {
  Call(Tag::Created);
  out_.Unsigned(static_cast<uint64_t>(window));
  DepthGuard in(depth_);
  engine_->Created(window);
}

void RecordingDoor::Paint(HostWindow window) {
  Call(Tag::Paint);
  out_.Unsigned(static_cast<uint64_t>(window));
  DepthGuard in(depth_);
  engine_->Paint(window);
}

bool RecordingDoor::CloseRequested() {
  Call(Tag::CloseRequested);
  bool answer;
  {
    DepthGuard in(depth_);
    answer = engine_->CloseRequested();
  }
  return host_.Answer(Port::CloseRequested, answer);
}

void RecordingDoor::Close() {
  Call(Tag::Close);
  {
    DepthGuard in(depth_);
    engine_->Close();
  }
  // The save files the close wrote are final: a kill after this loses
  // nothing of the journal.
  out_.Flush();
}

void RecordingDoor::MouseDown(HostWindow window, MouseButton button, Point at) {
  Call(Tag::MouseDown);
  out_.Unsigned(static_cast<uint64_t>(window));
  out_.Unsigned(static_cast<uint64_t>(button));
  out_.Signed(at.X);
  out_.Signed(at.Y);
  DepthGuard in(depth_);
  engine_->MouseDown(window, button, at);
}

void RecordingDoor::Wheel(HostWindow window, int delta) {
  Call(Tag::Wheel);
  out_.Unsigned(static_cast<uint64_t>(window));
  out_.Signed(delta);
  DepthGuard in(depth_);
  engine_->Wheel(window, delta);
}

void RecordingDoor::KeyPressed(HostWindow window, PressedKey key) {
  Call(Tag::KeyPressed);
  out_.Unsigned(static_cast<uint64_t>(window));
  out_.Unsigned(static_cast<uint64_t>(key));
  DepthGuard in(depth_);
  engine_->KeyPressed(window, key);
}

void RecordingDoor::PadChanged(PadButton button, bool down) {
  Call(Tag::PadChanged);
  out_.Unsigned(static_cast<uint64_t>(button));
  out_.Unsigned(down ? 1 : 0);
  DepthGuard in(depth_);
  engine_->PadChanged(button, down);
}

std::string RecordingDoor::DataFilesChanged() {
  Call(Tag::DataFilesChanged);
  DepthGuard in(depth_);
  return engine_->DataFilesChanged();
}

void RecordingDoor::MenuOpening(PopupMenu menu) {
  Call(Tag::MenuOpening);
  out_.Unsigned(static_cast<uint64_t>(menu));
  DepthGuard in(depth_);
  engine_->MenuOpening(menu);
}

void RecordingDoor::SlotListOpening(SlotList list) {
  Call(Tag::SlotListOpening);
  out_.Unsigned(static_cast<uint64_t>(list));
  DepthGuard in(depth_);
  engine_->SlotListOpening(list);
}

void RecordingDoor::MenuPicked(MenuItem item) {
  Call(Tag::MenuPicked);
  out_.Unsigned(static_cast<uint64_t>(item));
  DepthGuard in(depth_);
  engine_->MenuPicked(item);
}

void RecordingDoor::SlotPicked(SlotList list, int slot) {
  Call(Tag::SlotPicked);
  out_.Unsigned(static_cast<uint64_t>(list));
  out_.Unsigned(static_cast<uint64_t>(slot));
  DepthGuard in(depth_);
  engine_->SlotPicked(list, slot);
}

void RecordingDoor::TimerFired(EngineTimer timer) {
  Call(Tag::TimerFired);
  out_.Unsigned(static_cast<uint64_t>(timer));
  {
    DepthGuard in(depth_);
    engine_->TimerFired(timer);
  }
  // Ten times a second: a crash loses a tenth of a second at most.
  if (timer == EngineTimer::Sound) out_.Flush();
}

}  // namespace torvane::journal
