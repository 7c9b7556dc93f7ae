#include "sound/null_audio_device.h"

#include <algorithm>

namespace torvane {

namespace {

constexpr size_t kChunkFrames = 4096;
// A longer gap (a suspended machine) counts as this long: the sounds have
// ended either way.
constexpr uint32_t kMaxGapMs = 60 * 1000;

}  // namespace

bool NullAudioDevice::OpenAudio(AudioSource& source) {
  source_ = &source;
  last_ = clock_.TickCount();
  milliFrames_ = 0;
  scratch_.resize(kChunkFrames * kAudioChannels);
  return true;
}

void NullAudioDevice::PumpAudio() {
  if (source_ == nullptr) return;
  const uint32_t now = clock_.TickCount();
  const uint32_t gap = std::min(now - last_, kMaxGapMs);
  last_ = now;
  milliFrames_ += static_cast<uint64_t>(gap) * kAudioRate;
  size_t frames = milliFrames_ / 1000;
  milliFrames_ %= 1000;
  while (frames > 0) {
    const size_t n = std::min(frames, kChunkFrames);
    source_->MixFrames(scratch_.data(), n);
    frames -= n;
  }
}

}  // namespace torvane
