/*
 * Playback is driven from the top by Step, which hands one recorded door call to Dispatch;
 * Dispatch delivers it to the engine, and the engine calls back into the ports here. A port
 * answers by taking its record through Expect, and ports that pump messages also run the calls
 * recorded inside them through Nested, which comes back to Dispatch one level deeper. All of this
 * shares one forward-only reader, so the order of reads must match the order of records exactly.
 * SetEngine must come before the first door call, because Dispatch dereferences engine_ unchecked.
 */
#include "journal/replayer.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "core/config_form.h"
#include "core/data_sandbox.h"
#include "core/file_io.h"
#include "core/game_files.h"
#include "journal/event_codec.h"

namespace torvane::journal {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- ReplayDir

ReplayDir::ReplayDir(const fs::path& gameDir, const Header& header) {
  // Failure is not thrown: an empty path ends the constructor early, and the owner has to look at
  // Error() before using Path().
  dir_ = MakeDataSandbox(gameDir, "torvane-replay-", error_);
  if (dir_.empty()) return;
  std::error_code ec;
  // The sound is read, never written: the folders are linked.
  for (const char* folder : {"Sound", "VOICE"}) {
    const fs::path source = ResolveGamePath(gameDir, folder);
    // A folder the game lacks is skipped without an error. The link target is made absolute
    // because a relative one would be resolved from the new directory, not from the working
    // directory.
    if (fs::is_directory(source, ec))
      fs::create_directory_symlink(fs::absolute(source), dir_ / folder, ec);
  }
  for (const SaveFile& save : header.Saves) {
    std::ofstream out(dir_ / save.Name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(save.Bytes.data()),
              static_cast<std::streamsize>(save.Bytes.size()));
    if (!out) {
      // dir_ stays set here, so the destructor still removes the save files written before this
      // one.
      error_ = (dir_ / save.Name).string() + ": cannot be written";
      return;
    }
  }
}

ReplayDir::~ReplayDir() {
  std::error_code ec;
  // remove_all deletes symbolic links without following them, so the game's sound folders survive.
  // The error_code form keeps a failed removal from throwing out of the destructor.
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

// ---------------------------------------------------------------- Replayer

Replayer::Replayer(Reader& journal, Host& output, ReplayOptions options)
    : journal_(journal), output_(output), options_(options) {}

void Replayer::Diverged(const std::string& what) const {
  throw Divergence(ticks_, what);
}

// Applies state records up to the first record of another kind; later ones overwrite earlier ones,
// so two cursor records in a row leave just the second. With a call pending the reader stands
// inside that call's body, where a peek would take event data for a tag.
void Replayer::TakeStates() {
  // A door call read ahead stands before anything else.
  if (pending_) return;
  while (!journal_.AtEnd() && IsState(journal_.Peek())) {
    switch (journal_.Take()) {
      case Tag::Keys:
        keys_ = static_cast<uint32_t>(journal_.Bounded(0, 0xFF, "held keys"));
        break;
      case Tag::Cursor: {
        // The window number precedes the coordinates in the record and must be read first. Its
        // bound of 0 to 1 keeps the index inside the two-element arrays.
        const auto window = static_cast<size_t>(Window());
        cursor_[window].X = static_cast<int>(journal_.Signed());
        cursor_[window].Y = static_cast<int>(journal_.Signed());
        break;
      }
      // Whatever other tag IsState accepts is read as a visibility record, so a new kind of state
      // needs its own case above.
      default: {
        const auto window = static_cast<size_t>(Window());
        visible_[window] = journal_.Bounded(0, 1, "visibility") != 0;
        break;
      }
    }
  }
}

// Takes the tag alone and leaves the record's body to the caller. A pending door call is a
// divergence too: the recorded engine took that call before asking for this port, and the running
// one did not.
void Replayer::Expect(Tag tag) {
  TakeStates();
  if (pending_) {
    Diverged(std::string("the engine asks for ") + TagName(tag) + ", the journal holds " +
             TagName(pending_->Tagged));
  }
  if (journal_.AtEnd())
    journal_.Fail("the journal is cut short: the engine asks for " + std::string(TagName(tag)));
  const Tag next = journal_.Peek();
  if (next != tag) {
    Diverged(std::string("the engine asks for ") + TagName(tag) + ", the journal holds " +
             TagName(next));
  }
  journal_.Take();
}

// A Result record holds the port's number and then the value. The port is compared before the
// value is read, so an answer meant for another port is never passed on.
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

// The answer comes from the journal, not from the last AttachMenu, which goes straight to the
// output host. The bound admits the values 0 to 2.
PopupMenu Replayer::Attached() {
  return static_cast<PopupMenu>(ExpectNumber(Port::Attached, 2));
}

// The head of the next door call: its tag, depth and pump point, read once
// and kept until the call is made.
const Replayer::CallHead& Replayer::NextCall() {
  if (!pending_) {
    CallHead head;
    head.Tagged = journal_.Take();
    head.Depth = journal_.Bounded(0, 64, "depth");
    // Format 1 heads have no pump point, so Pump keeps its default of Top, and Nested compares it
    // only from format 2 on.
    if (journal_.Head().Format >= 2) {
      head.Pump = static_cast<PumpPoint>(
          journal_.Bounded(0, static_cast<int64_t>(kLastOf<PumpPoint>), "pump point"));
    }
    pending_ = head;
  }
  // The reference points into pending_ and dies when that is reset, which is why Dispatch copies
  // the head first.
  return *pending_;
}

// Does not take the call, though it applies the states in front of it. A pending call answers at
// once, since the reader has already passed its head.
bool Replayer::DoorCallNext() {
  TakeStates();
  return pending_ || (!journal_.AtEnd() && IsDoorCall(journal_.Peek()));
}

// Runs as many calls as fit this level and point, and leaves the first that does not fit pending.
// While a top-level call runs, depth_ is 1: a head with depth 1 is run here, one with depth 0
// waits for Step, and one with depth 2 is a divergence.
void Replayer::Nested(PumpPoint where) {
  while (DoorCallNext()) {
    const CallHead& head = NextCall();
    // A call at an outer level came after this port had returned.
    if (head.Depth < depth_) return;
    if (head.Depth > depth_) {
      Diverged(std::string("the journal holds ") + TagName(head.Tagged) +
               " nested deeper than the engine is");
    }
    // A call taken at another pump point of this level came later, at that
    // point: the tick's message step takes a click, then the menu the tick
    // opens takes its own calls, with no answer of a port between them. One
    // the engine never pumps for is refused where the level ends.
    if (journal_.Head().Format >= 2 && head.Pump != where) return;
    Dispatch();
  }
}

void Replayer::RunUntilCreated(HostWindow window) {
  for (;;) {
    if (!DoorCallNext()) {
      if (journal_.AtEnd() || journal_.Peek() == Tag::End) {
        journal_.Fail("the journal ends before the window was made");
      }
      Diverged(std::string("the journal holds ") + TagName(journal_.Peek()) +
               " where the engine waits for the window system");
    }
    // A close request returns no event, so the loop simply goes on after it. The engine has
    // already handled Created by the time this method returns.
    const std::optional<Event> made = Dispatch();
    const auto* created = made ? std::get_if<events::Created>(&*made) : nullptr;
    if (created && created->Window == window) return;
  }
}

bool Replayer::Step() {
  if (ended_) return false;
  if (!DoorCallNext()) {
    if (journal_.AtEnd())
      journal_.Fail("the journal is cut short after tick " + std::to_string(ticks_));
    if (journal_.Peek() != Tag::End) {
      Diverged(std::string("the journal holds ") + TagName(journal_.Peek()) +
               " where the engine waits for the window system");
    }
    // The End record carries the digests of the final save files, at most 64. They are only stored
    // here; comparing them is left to the caller of Step.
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
  // A nested call that Nested left pending for its pump point, and that no port took afterwards,
  // surfaces here: its depth is above 0 although the engine is back at the top.
  if (NextCall().Depth != 0) {
    const CallHead& head = NextCall();
    const std::string taken = journal_.Head().Format >= 2
                                  ? std::string(" taken at pump point ") + PumpName(head.Pump)
                                  : std::string();
    Diverged(std::string("the journal holds ") + TagName(head.Tagged) + taken + " at depth " +
             std::to_string(head.Depth) + ", where the engine waits for the window system");
  }
  Dispatch();
  return true;
}

// Refuses only what was explicitly disabled. An item or slot the engine has never set has no entry
// in the map and passes.
void Replayer::Check(const Event& event) const {
  if (const auto* picked = std::get_if<events::MenuPicked>(&event)) {
    if (auto it = menuEnabled_.find(picked->Item); it != menuEnabled_.end() && !it->second) {
      Diverged("menu item " + std::to_string(static_cast<int>(picked->Item)) +
               " was picked but the engine does not offer it now");
    }
  }
  if (const auto* picked = std::get_if<events::SlotPicked>(&event)) {
    if (auto it = slotEnabled_.find({picked->List, picked->Slot});
        it != slotEnabled_.end() && !it->second) {
      Diverged("slot " + std::to_string(picked->Slot) + " of list " +
               std::to_string(static_cast<int>(picked->List)) +
               " was picked but the engine does not offer it now");
    }
  }
}

std::optional<Event> Replayer::Dispatch() {
  const CallHead head = NextCall();
  // Must be cleared before the body is read and the engine runs, or TakeStates would skip states
  // and Expect would report this very call as unhandled.
  pending_.reset();
  WindowEvents& engine = *engine_;
  ++depth_;
  // Lowers the depth when an exception leaves the call as well, so depth_ always matches the calls
  // still running.
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  if (head.Tagged == Tag::CloseRequested) {
    const bool answer = engine.CloseRequested();
    // Read after the engine has answered, because records used up while it was deciding stand
    // before this result.
    const bool recorded = ExpectResult(Port::CloseRequested);
    if (answer != recorded) {
      Diverged(recorded ? "the engine refused a close it allowed when recorded"
                        : "the engine allowed a close it refused when recorded");
    }
    return std::nullopt;
  }
  const Event event = ReadEvent(journal_, head.Tagged);
  Check(event);
  // depth_ is already raised, so 1 means a call from the top; frame timers inside nested loops do
  // not count. The count rises before delivery, so a divergence in the first frame is reported as
  // tick 1.
  if (const auto* timer = std::get_if<events::TimerFired>(&event);
      timer && timer->Timer == EngineTimer::Frame && depth_ == 1) {
    ++ticks_;
  }
  engine.Deliver(event);
  return event;
}

// ---- the ports

uint32_t Replayer::TickCount() {
  Expect(Tag::Clock);
  // The journal holds signed steps, added modulo 2^32: from 1000, a step of -1 adds 0xFFFFFFFF and
  // gives 999.
  now_ += static_cast<uint32_t>(static_cast<int32_t>(journal_.Signed()));
  return now_;
}

// The engine's wish is ignored: stopping the beat at its request would also stop the calls to Step
// that move the journal on.
void Replayer::SetFrameTimer(bool) {
  // In the window the host's frame timer drives the replay, one door call
  // of the journal a beat, until the journal ends.
  if (options_.Windowed) output_.SetFrameTimer(!ended_);
}

bool Replayer::KeyHeld(HostKey key) {
  TakeStates();
  // The key's value is its bit number: with keys_ at 5, binary 101, keys 0 and 2 are held.
  return (keys_ >> static_cast<int>(key)) & 1u;
}

Point Replayer::CursorPos(HostWindow window) {
  TakeStates();
  return cursor_[static_cast<size_t>(window)];
}

// ShowWindow does not touch visible_; it changes only with the journal's visibility records.
bool Replayer::WindowVisible(HostWindow window) {
  TakeStates();
  return visible_[static_cast<size_t>(window)];
}

void Replayer::ProcessMessages(PumpPoint where) {
  // The window keeps painting; what the player does now goes nowhere.
  if (options_.Windowed) output_.ProcessMessages(where);
  Nested(where);
}

Point Replayer::ClientToScreen(HostWindow window, Point client) {
  // The host's own result is dropped, as the engine has to go on with the recorded position,
  // wherever the window stands now.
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
  Nested(PumpPoint::Modal);
}

bool Replayer::MoveWindow(WindowHandle, const SavedWindow&) {
  // The recorded handles name windows of the recorded session.
  Nested(PumpPoint::Modal);
  // Nested has to run first: with a door call still in front of the result, Expect would report a
  // divergence.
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
  Nested(PumpPoint::Modal);
}

void Replayer::ShowModal(TQueryForm& form) {
  Nested(PumpPoint::Modal);
  Expect(Tag::Query);
  form.QueryResult = static_cast<int>(journal_.Signed());
}

void Replayer::ShowModal(TCommentForm& form) {
  Nested(PumpPoint::Modal);
  Expect(Tag::Comment);
  // The result precedes the text in the record, so it is held back until the text has been read
  // and set.
  const int result = static_cast<int>(journal_.Signed());
  std::u16string text(static_cast<size_t>(journal_.Bounded(0, 256, "comment length")), u'\0');
  for (char16_t& c : text) c = static_cast<char16_t>(journal_.Bounded(0, 0xFFFF, "character"));
  form.SetText(text);
  form.QueryResult = result;
}

void Replayer::ShowModal(TConfigForm& form) {
  // What the player did in the dialog comes as door calls, here or, when the
  // dialog opened after the tick that asked for it, at the top.
  Nested(PumpPoint::Modal);
  if (journal_.Head().Format >= 2) return;
  // Format 1 kept only the dialog as the player left it.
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
  // The order must match the recorded positions: positions[1], for instance, goes to BgmVol.
  TrackBar* bars[] = {&form.MsgTime, &form.BgmVol, &form.VoiceVol, &form.SeVol};
  for (int i = 0; i < 4; ++i) form.SetPosition(*bars[i], positions[i]);
  if (back) form.Back();
}

std::string Replayer::MountTable() {
  Expect(Tag::Mounts);
  return journal_.Text(1 << 20);
}

bool Replayer::OpenAudio(AudioSource& source) {
  // The recorded outcome decides, not the sound card present now. If opening failed then, source_
  // stays null and PumpAudio expects no record.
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
  // Mixing the recorded number of frames moves the source on as far as in the session, whatever
  // the card has played.
  const auto frames = static_cast<size_t>(journal_.Bounded(0, AudioRing::kCapacity, "frames"));
  if (frames == 0) return;
  if (options_.Windowed) {
    ring_.Fill(*source_, frames);
  } else {
    // Without a window the samples are mixed and thrown away; the source still has to advance.
    scratch_.resize(frames * kAudioChannels);
    source_->MixFrames(scratch_.data(), frames);
  }
}

}  // namespace torvane::journal
