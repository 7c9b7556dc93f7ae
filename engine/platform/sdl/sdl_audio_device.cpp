#include "platform/sdl/sdl_audio_device.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace torvane {

SdlAudioDevice::~SdlAudioDevice() {
  if (preparing_.joinable()) preparing_.join();
  CloseAudio();
}

void SdlAudioDevice::Prepare() {
  if (preparing_.joinable() || device_ != 0) return;
  preparing_ = std::thread([this] { cardOpen_ = OpenCard(); });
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

bool SdlAudioDevice::OpenAudio(AudioSource& source) {
  if (preparing_.joinable()) {
    preparing_.join();
  } else if (device_ == 0) {
    cardOpen_ = OpenCard();
  }
  if (!cardOpen_) return false;
  source_ = &source;
  return true;
}

void SdlAudioDevice::CloseAudio() {
  if (preparing_.joinable()) preparing_.join();
  // Closing waits for a running callback, so the source is left alone after.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  cardOpen_ = false;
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
