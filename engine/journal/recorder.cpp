/*
 * Puts a journal writer between an engine and its host without changing what either sees.
 * RecordingDoor writes a door call's tag and fields, then runs the engine one level deeper, so the
 * answers RecordingHost writes, and door calls that arrive meanwhile, land behind the call that
 * caused them. Both write through the one Writer the door owns, so the order of the calls is the
 * order of the stream. Sound is split in two by AudioRing: the engine's mixer runs only inside
 * PumpAudio, while the card takes ready frames from the ring.
 */
#include "journal/recorder.h"

#include <algorithm>
#include <cstring>

#include "core/config_form.h"
#include "core/scoped_count.h"
#include "journal/event_codec.h"

namespace torvane::journal {

namespace {

// The key's value is its bit number, so it must stay below 32.
uint32_t KeyBit(HostKey key) {
  return 1u << static_cast<int>(key);
}

}  // namespace

// ---------------------------------------------------------------- AudioRing

void AudioRing::MixFrames(int16_t* out, size_t frames) {
  // The card may ask while PumpAudio fills the ring; read_, level_ and the samples change only
  // under this lock.
  std::lock_guard<std::mutex> hold(lock_);
  const size_t take = std::min(frames, level_);
  for (size_t done = 0; done < take;) {
    // A run stops at the ring's end, so a wrapped take needs two copies: with read_ 100 frames
    // before the end and 300 to take, 100 are copied, then 200 from index 0.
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

// Mixes into scratch_ before taking the lock, so the card waits for the copy at most, not for the
// mixer.
void AudioRing::Fill(AudioSource& source, size_t frames) {
  scratch_.resize(frames * kAudioChannels);
  source.MixFrames(scratch_.data(), frames);
  std::lock_guard<std::mutex> hold(lock_);
  // PumpAudio asks for no more than kAhead less the level it read, and the card can only lower
  // that level meanwhile, so its request always fits.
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
  // The unsigned subtraction and signed cast keep the step small when the tick count wraps: from
  // 0xFFFFFFF0 to 0x10 writes 32. The first reading is written as its difference from 0.
  out_.Signed(static_cast<int32_t>(now - lastTick_));
  lastTick_ = now;
  return now;
}

bool RecordingHost::KeyHeld(HostKey key) {
  const bool held = inner_.KeyHeld(key);
  // Only the asked key's bit is renewed; the others keep their last answer. With keys_ at binary
  // 101, finding key 1 held gives 111 and a record; finding it up writes nothing.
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
  {
    const PumpScope at(pump_, PumpPoint::Modal);
    inner_.ShowModal(form);
  }
  // Written once the dialog has returned, so door calls taken while it was open stand before its
  // answer.
  out_.Tagged(Tag::Query);
  out_.Signed(form.QueryResult);
}

void RecordingHost::ShowModal(TCommentForm& form) {
  {
    const PumpScope at(pump_, PumpPoint::Modal);
    inner_.ShowModal(form);
  }
  out_.Tagged(Tag::Comment);
  out_.Signed(form.QueryResult);
  // The length counts UTF-16 units, not bytes, and each unit follows as its own integer.
  out_.Unsigned(form.Text.size());
  for (char16_t c : form.Text) out_.Unsigned(c);
}

void RecordingHost::ShowModal(TConfigForm& form) {
  // What the player does in the dialog arrives as events (SettingChanged),
  // whenever the host runs it: now, or once the tick that asked is over.
  const PumpScope at(pump_, PumpPoint::Modal);
  inner_.ShowModal(form);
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
  // The host is given the ring instead of the engine's source, so the card never runs the engine's
  // mixer itself.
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
  // Tops the ring up to kAhead: the first pump asks for all of it, a later one for what the card
  // took since. Frames taken after Level was read are made up at the next pump.
  const size_t frames = level < AudioRing::kAhead ? AudioRing::kAhead - level : 0;
  if (frames > 0) ring_.Fill(*source_, frames);
  // Written even for 0 frames, so that while a source is set each pump has its record.
  out_.Tagged(Tag::Audio);
  out_.Unsigned(frames);
}

// ---------------------------------------------------------------- RecordingDoor

std::unique_ptr<WindowEvents> RecordingDoor::Make(Host& host, const GameDirs& dirs,
                                                  const std::filesystem::path& journal,
                                                  const EngineFactory& makeEngine,
                                                  std::string& error) {
  std::unique_ptr<RecordingDoor> door(new RecordingDoor(host, dirs.SaveDir));
  Header header;
  header.Build = BuildId();
  header.Data = DigestGameData(dirs.ProgramDir);
  // The saves are read before the engine exists, so nothing it does can alter the starting state
  // in the header.
  header.Saves = ReadSaveFiles(dirs.SaveDir);
  if (!door->out_.Open(journal, header, error)) return nullptr;
  // The journal must be open by now: the engine may already ask ports while it is being made, and
  // those answers belong behind the header.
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
  // At depth 0 no door call is running, so Top is written whatever the host holds. Deeper, it is
  // the point of the port call the engine is waiting in.
  out_.Unsigned(static_cast<uint64_t>(depth_ == 0 ? PumpPoint::Top : host_.Pump()));
}

void RecordingDoor::Deliver(const Event& event) {
  // The record goes out before the engine runs; written afterwards, it would follow the answers it
  // led to.
  Call(KindOf(event).Tagged);
  WriteFields(out_, event);
  {
    const ScopedCount in(depth_);
    engine_->Deliver(event);
  }
  // The save files the close wrote are final: a kill after this loses
  // nothing of the journal. The sound timer comes ten times a second: a
  // crash loses a tenth of a second at most.
  const auto* timer = std::get_if<events::TimerFired>(&event);
  if (std::holds_alternative<events::Close>(event) ||
      (timer && timer->Timer == EngineTimer::Sound)) {
    out_.Flush();
  }
}

bool RecordingDoor::CloseRequested() {
  Call(Tag::CloseRequested);
  bool answer;
  {
    const ScopedCount in(depth_);
    answer = engine_->CloseRequested();
  }
  return host_.Answer(Port::CloseRequested, answer);
}

}  // namespace torvane::journal
