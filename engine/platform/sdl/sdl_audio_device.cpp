#include "platform/sdl/sdl_audio_device.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace torvane {

SdlAudioDevice::~SdlAudioDevice() {
  CloseAudio();
}

void SdlAudioDevice::Prepare() {
  if (thread_.joinable() || device_ != 0) return;
  closing_ = false;
  thread_ = std::thread([this] { Run(); });
}

bool SdlAudioDevice::OpenCard() {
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
  if (OpenCard()) return;
  // No card: what it would have taken, at its pace, into nowhere. Nobody
  // hears it, so a wake every 100 ms, as the sound timer's, is enough.
  using Clock = std::chrono::steady_clock;
  std::vector<int16_t> scratch(static_cast<size_t>(kBufferFrames) * kAudioChannels);
  Clock::time_point last = Clock::now();
  double owed = 0;
  while (!closing_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Clock::time_point now = Clock::now();
    owed += std::chrono::duration<double>(now - last).count() * kAudioRate;
    last = now;
    for (; owed >= kBufferFrames; owed -= kBufferFrames) {
      if (AudioSource* source = source_.load()) source->MixFrames(scratch.data(), kBufferFrames);
    }
  }
}

bool SdlAudioDevice::OpenAudio(AudioSource& source) {
  source_ = &source;
  if (!thread_.joinable() && device_ == 0) Prepare();
  return true;
}

void SdlAudioDevice::CloseAudio() {
  closing_ = true;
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
