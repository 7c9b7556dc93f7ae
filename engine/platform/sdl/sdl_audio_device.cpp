#include "platform/sdl/sdl_audio_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace torvane {

namespace {

// ALSA's own error lines (a machine without a card gets some ten of them
// while SDL looks for one) say nothing to a player: the engine's one line
// says that it plays without sound.
extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// SDL loads ALSA itself when it looks for a card; loaded here first, the
// library is the same one and keeps the quiet handler. A machine without
// ALSA has nothing to silence.
void SilenceAlsa() {
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (alsa == nullptr) return;
  if (auto setHandler =
          reinterpret_cast<int (*)(ErrorHandler)>(::dlsym(alsa, "snd_lib_error_set_handler"))) {
    setHandler(&IgnoreAlsaError);
  }
}

}  // namespace

SdlAudioDevice::~SdlAudioDevice() {
  CloseAudio();
}

void SdlAudioDevice::Prepare() {
  if (thread_.joinable() || device_ != 0) return;
  thread_ = std::thread([this] { Run(); });
}

bool SdlAudioDevice::OpenCard() {
  SilenceAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "Torvane: no sound: %s\n", SDL_GetError());
    return false;
  }
  subsystemUp_ = true;
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = kAudioChannels;
  want.samples = kBufferFrames;
  want.callback = &SdlAudioDevice::Callback;
  want.userdata = this;
  // No changes allowed: when the card wants another format SDL converts.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) {
    std::fprintf(stderr, "Torvane: no sound: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemUp_ = false;
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioDevice::Run() {
  // Without a card nobody hears the frames; the engine's pumps take them
  // at the card's pace instead, and no thread of ours wakes for it.
  if (!OpenCard()) noCard_ = true;
  // SDL keeps its error text per thread and frees it only for threads of
  // its own: this one's goes now, before the thread ends.
  SDL_TLSCleanup();
}

void SdlAudioDevice::PumpAudio() {
  if (!noCard_) return;
  AudioSource* source = source_.load();
  if (source == nullptr) return;
  using Clock = std::chrono::steady_clock;
  // A longer gap (a suspended machine) counts as this long: the sounds have
  // ended either way.
  constexpr double kMaxGapSeconds = 60;
  const Clock::time_point now = Clock::now();
  const double gap = std::chrono::duration<double>(now - lastPump_).count();
  lastPump_ = now;
  owed_ += std::min(gap, kMaxGapSeconds) * kAudioRate;
  scratch_.resize(static_cast<size_t>(kBufferFrames) * kAudioChannels);
  for (; owed_ >= kBufferFrames; owed_ -= kBufferFrames) {
    source->MixFrames(scratch_.data(), kBufferFrames);
  }
}

bool SdlAudioDevice::OpenAudio(AudioSource& source) {
  // The time of a search for the card that finds none still counts.
  lastPump_ = std::chrono::steady_clock::now();
  owed_ = 0;
  source_ = &source;
  if (!thread_.joinable() && device_ == 0) Prepare();
  return true;
}

void SdlAudioDevice::CloseAudio() {
  if (thread_.joinable()) thread_.join();
  // Closing waits for a running callback, so the source is left alone after.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  source_ = nullptr;
  if (subsystemUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystemUp_ = false;
}

void SdlAudioDevice::Callback(void* self, uint8_t* stream, int len) {
  auto* device = static_cast<SdlAudioDevice*>(self);
  AudioSource* source = device->source_.load();
  if (source == nullptr) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  const size_t frames = static_cast<size_t>(len) / (kAudioChannels * sizeof(int16_t));
  source->MixFrames(reinterpret_cast<int16_t*>(stream), frames);
}

}  // namespace torvane
