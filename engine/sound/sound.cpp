#include "sound/sound.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/formats/voice_table.h"
#include "core/layout.h"

namespace torvane {

namespace {

// "Sound\M07.wav", "Sound\S12.wav": a "0" goes before every number below
// 10, a negative one included ("Sound\M0-5.wav").
std::string NumberedName(const char* prefix, int no) {
  return std::string("Sound\\") + prefix + (no < 10 ? "0" : "") + std::to_string(no) + ".wav";
}

// Whether anything at all lies at `path`. Only a name that is free means "no
// sound here"; whatever else is there (a folder, a pipe, a broken link) is
// tried, refused by the reader and named on the terminal.
bool Present(const std::filesystem::path& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// The sound timer is off while a channel changes, so that its refill of the
// music cannot come between.
class SoundTimerOff {
 public:
  explicit SoundTimerOff(Clock& clock) : clock_(clock) { clock_.SetSoundTimer(false); }
  ~SoundTimerOff() { clock_.SetSoundTimer(true); }
  SoundTimerOff(const SoundTimerOff&) = delete;
  SoundTimerOff& operator=(const SoundTimerOff&) = delete;

 private:
  Clock& clock_;
};

}  // namespace

Sound::Sound(Records& records, RunState& run, InputState& input, GameFiles& files, Clock& clock,
             WindowSystem& windows, AudioDevice& device)
    : records_(records),
      run_(run),
      input_(input),
      files_(files),
      clock_(clock),
      windows_(windows),
      nullDevice_(clock),
      device_(&device) {}

Sound::~Sound() {
  // No frame is pulled from the channels once they go.
  device_->CloseAudio();
}

void Sound::DXSound1Initialize() {
  if (!device_->OpenAudio(mixer_)) {
    device_ = &nullDevice_;
    device_->OpenAudio(mixer_);
  }
  std::string error;
  const std::filesystem::path& first = files_.Path("sound\\B01.WAV");
  if (Present(first)) {
    if (bgmStream_.SetFileName(first, error)) {
      bgmStream_.SetLooped(true);
    } else {
      Skipped(first, error);
    }
  }
  const char* initial[] = {"sound\\B02.WAV", "sound\\B03.WAV", "sound\\B04.WAV"};
  SoundBuffer* buffers[] = {&se1Buffer_, &se2Buffer_, &voiceBuffer_};
  for (int i = 0; i < 3; ++i) {
    const std::filesystem::path& path = files_.Path(initial[i]);
    if (Present(path)) LoadInto(*buffers[i], path);
  }
}

int32_t Sound::GetVolume(int position) {
  static constexpr int32_t kTable[] = {-10000, -4000, -3000, -2500, -2000, -1500,
                                       -1000,  -750,  -500,  -200,  0};
  return kTable[position < 0 ? 0 : (position > 10 ? 10 : position)];
}

void Sound::Skipped(const std::filesystem::path& path, const std::string& error) {
  lastError_ = path.string() + ": " + error;
  // Once for each file and cause: a broken effect played in a loop names
  // itself once, not every time.
  if (reported_.insert(lastError_).second) LogLine("sound file skipped: " + lastError_);
}

bool Sound::LoadInto(SoundBuffer& buffer, const std::filesystem::path& path) {
  auto sound = std::make_shared<PcmSound>();
  std::string error;
  if (!LoadWav(path, *sound, error)) {
    Skipped(path, error);
    buffer.Load(nullptr);
    return false;
  }
  buffer.Load(std::move(sound));
  lastError_.clear();
  return true;
}

void Sound::PlayBGM(int no, int loop, int restart) {
  SoundTimerOff timerOff(clock_);
  GameStateRecord& game = records_.GameState;
  game.BgmNo = no;
  game.BgmLoop = loop != 0;
  game.BgmOn = 1;
  std::string error;
  if (no != 0) {
    const std::filesystem::path& path = files_.Path(NumberedName("M", no));
    // A missing file is no error: the music that plays goes on.
    if (!Present(path)) return;
    if (!bgmStream_.SetFileName(path, error)) {
      Skipped(path, error);
      return;
    }
    bgmStream_.SetLooped(loop != 0);
    if (restart != 0) bgmStream_.Rewind();
    bgmStream_.Update();
    windows_.ProcessMessages(PumpPoint::Sound);
    bgmStream_.SetVolume(GetVolume(records_.SystemState.BgmVolume));
    bgmStream_.Play();
    windows_.ProcessMessages(PumpPoint::Sound);
    lastError_.clear();
    return;
  }
  // Selecting the stop file is how the music stops; without one, it just stops.
  const std::filesystem::path& stop = files_.Path(NumberedName("M", 0));
  if (!Present(stop)) {
    bgmStream_.Close();
  } else if (!bgmStream_.SetFileName(stop, error)) {
    Skipped(stop, error);
    bgmStream_.Close();
  }
  bgmStream_.Rewind();
  bgmStream_.SetLooped(loop != 0);
  bgmStream_.Update();
  windows_.ProcessMessages(PumpPoint::Sound);
  game.BgmOn = 0;
}

void Sound::PlaySE(int channel, int no, int mode) {
  if (channel != 1 && channel != 2) return;
  SoundTimerOff timerOff(clock_);
  GameStateRecord& game = records_.GameState;
  const bool looped = mode == 1;
  SoundBuffer& buffer = channel == 1 ? se1Buffer_ : se2Buffer_;
  records_.SetGameVar(channel == 1 ? 31 : 33, no);
  records_.SetGameVar(channel == 1 ? 32 : 34, mode);
  // A looped effect is kept with the game, so that a load starts it again.
  (channel == 1 ? game.Se1No : game.Se2No) = looped ? no : 0;
  (channel == 1 ? game.Se1Loop : game.Se2Loop) = looped ? 1 : 0;
  buffer.Stop();
  const std::filesystem::path& path = files_.Path(
      no != 0 ? NumberedName("S", no) : "Sound\\B0" + std::to_string(channel + 1) + ".wav");
  if (!Present(path) || !LoadInto(buffer, path)) return;
  buffer.SetVolume(GetVolume(records_.SystemState.SeVolume));
  buffer.Play(looped);
}

void Sound::StopSE(int channel) {
  if (channel != 1 && channel != 2) return;
  SoundTimerOff timerOff(clock_);
  (channel == 1 ? se1Buffer_ : se2Buffer_).Stop();
}

std::string Sound::GetVoiceFileName(int no) {
  uint8_t record[kVoiceRecordSize] = {};
  if (no >= 1) {
    DataFile table(files_.Path(kVoiceTableName));
    // A missing table or record is a message without a voice.
    if (!table.ReadAt(static_cast<int64_t>(no - 1) * kVoiceRecordSize, record, sizeof record)
             .ok()) {
      std::fill(std::begin(record), std::end(record), 0);
    }
  }
  const std::string name = torvane::GetVoiceFileName(record, 1);
  // The name is a file inside the voice folders, nothing else.
  if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
    return "";
  }
  return name;
}

void Sound::PlayVOICE(int no) {
  SoundTimerOff timerOff(clock_);
  device_->PumpAudio();
  if (voiceBuffer_.IsPlaying()) voiceBuffer_.Stop();
  voiceLeftMs_ = 0;
  if (no < 1 || input_.CtrlKey != 0 || input_.ReturnKey != 0) return;
  const std::string name = GetVoiceFileName(no);
  if (name.empty()) return;
  const std::filesystem::path candidates[] = {
      files_.Path("VOICE\\" + name),
      files_.Path("VOICE0\\" + name),
      ResolveGamePath(files_.MediaRoot, "VOICE\\" + name),
  };
  for (const std::filesystem::path& path : candidates) {
    if (path.empty() || !Present(path)) continue;
    if (!LoadInto(voiceBuffer_, path)) return;
    voiceBuffer_.SetVolume(GetVolume(records_.SystemState.VoiceVolume));
    voiceBuffer_.Play(false);
    voiceLeftMs_ = voiceBuffer_.LengthMs();
    return;
  }
}

void Sound::StopAll() {
  PlayBGM(0, 0, 0);
  bgmStream_.Stop();
  se1Buffer_.Stop();
  se2Buffer_.Stop();
  voiceBuffer_.Stop();
}

void Sound::SoundTimerTimer() {
  // The marker frame is taken modulo its frame count, so the tick may wrap.
  run_.AnimTick = static_cast<int32_t>(static_cast<uint32_t>(run_.AnimTick) + 1u);
  // A page left waiting for weeks must still count as due, never as fresh.
  constexpr int32_t kLimit = std::numeric_limits<int32_t>::max();
  run_.AutoTimer = run_.AutoTimer > kLimit - layout::kSoundTimerMs
                       ? kLimit
                       : run_.AutoTimer + layout::kSoundTimerMs;
  device_->PumpAudio();
  // Auto-advance counts from the end of the voice: when the device has
  // played it, or when its length has passed, as a device that takes no
  // frames (or takes them late) never ends it.
  voiceLeftMs_ = std::max<int64_t>(0, voiceLeftMs_ - layout::kSoundTimerMs);
  if (voiceBuffer_.IsPlaying() && voiceLeftMs_ > 0) run_.AutoTimer = 0;
  bgmStream_.Update();
}

}  // namespace torvane
