#include "platform/sdl/sdl_audio_device.h"

#include <SDL.h>

#include <cstdio>

namespace torvane {

bool SdlAudioDevice::OpenAudio(AudioSource& source) {
  CloseAudio();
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
  source_ = &source;
  // No changes allowed: when the card wants another format SDL converts.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) {
    std::fprintf(stderr, "Torvane: no sound: %s\n", SDL_GetError());
    CloseAudio();
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioDevice::CloseAudio() {
  // Closing waits for a running callback, so the source is left alone after.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  source_ = nullptr;
  if (subsystemUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystemUp_ = false;
}

void SdlAudioDevice::Callback(void* self, uint8_t* stream, int len) {
  auto* device = static_cast<SdlAudioDevice*>(self);
  const size_t frames = static_cast<size_t>(len) / (kAudioChannels * sizeof(int16_t));
  device->source_->MixFrames(reinterpret_cast<int16_t*>(stream), frames);
}

}  // namespace torvane
