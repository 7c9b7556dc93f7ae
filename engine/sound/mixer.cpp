/*
 * Sums the playing channels into 16-bit stereo frames for whoever calls MixFrames. Channels
 * register themselves with the mixer on construction, and a pass asks those whose playing_ is set
 * to add their samples, scaled by gain, to a float block that is then clamped. A SoundBuffer reads
 * from a sound held in memory, while a BgmStream drains a ring that Update must keep topping up
 * from the file. Both clear playing_ themselves when an unlooped sound runs out.
 */
#include "sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace torvane {

namespace {}  // namespace

Mixer::Mixer() : acc_(kBlockFrames * kAudioChannels) {}

float GainOf(int32_t volume) {
  // Without this cut the formula would still give 0.00001 at -10000; in between, -2000 gives 10^-1
  // = 0.1.
  if (volume <= kSilentVolume) return 0.0f;
  if (volume >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

MixerChannel::MixerChannel(Mixer& mixer) : mixer_(mixer) {
  std::lock_guard guard(mixer_.lock_);
  mixer_.channels_.push_back(this);
}

// The destructor takes the mixer's lock, so the mixer must outlive its channels.
MixerChannel::~MixerChannel() {
  std::lock_guard guard(mixer_.lock_);
  std::erase(mixer_.channels_, this);
}

// The gain is worked out here once per change, so mixing never has to call pow.
void MixerChannel::SetVolume(int32_t volume) {
  std::lock_guard guard(mixer_.lock_);
  volume_ = volume;
  gain_ = GainOf(volume);
}

int32_t MixerChannel::GetVolume() const {
  std::lock_guard guard(mixer_.lock_);
  return volume_;
}

bool MixerChannel::IsPlaying() const {
  std::lock_guard guard(mixer_.lock_);
  return playing_;
}

// The position and any buffered music are kept: a BgmStream played again resumes there, while
// SoundBuffer::Play starts over.
void MixerChannel::Stop() {
  std::lock_guard guard(mixer_.lock_);
  playing_ = false;
}

void SoundBuffer::Load(std::shared_ptr<const PcmSound> sound) {
  std::lock_guard guard(mixer_.lock_);
  sound_ = std::move(sound);
  position_ = 0;
  playing_ = false;
}

void SoundBuffer::Play(bool looped) {
  std::lock_guard guard(mixer_.lock_);
  if (!playing_) position_ = 0;
  looped_ = looped;
  // MixInto relies on this: while playing_ is set there is a sound, and it has at least one frame,
  // so its loop always advances.
  playing_ = sound_ != nullptr && sound_->Frames() > 0;
}

uint32_t SoundBuffer::LengthMs() const {
  std::lock_guard guard(mixer_.lock_);
  if (sound_ == nullptr) return 0;
  return static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{sound_->Frames()} * 1000 / kAudioRate, UINT32_MAX));
}

void SoundBuffer::MixInto(float* acc, size_t frames, float gain) {
  const size_t length = sound_->Frames();
  size_t done = 0;
  while (done < frames && playing_) {
    // A looped sound of 300 frames at position 250, asked for 1024, adds 50, 300, 300, 300 and 74
    // frames and stops at position 74.
    const size_t n = std::min(frames - done, length - position_);
    const int16_t* in = sound_->Samples.data() + position_ * 2;
    float* to = acc + done * 2;
    for (size_t i = 0; i < n * 2; ++i) to[i] += in[i] * gain;
    done += n;
    position_ += n;
    if (position_ == length) {
      position_ = 0;
      playing_ = looped_;
    }
  }
}

BgmStream::BgmStream(Mixer& mixer, uint32_t bufferMs)
    : MixerChannel(mixer),
      ring_(static_cast<size_t>(bufferMs) * kAudioRate / 1000 * kAudioChannels) {}

bool BgmStream::SetFileName(const std::filesystem::path& path, std::string& error) {
  // The early return keeps the ring and the file position, so asking for the current music again
  // doesn't restart it.
  if (file_ && path == name_) return true;
  Close();
  auto file = std::make_unique<WavStream>();
  if (!file->Open(path, error)) return false;
  file_ = std::move(file);
  name_ = path;
  return true;
}

void BgmStream::Close() {
  {
    std::lock_guard guard(mixer_.lock_);
    playing_ = false;
    readFrame_ = filled_ = 0;
    ended_ = false;
  }
  // MixInto reads only the ring, never file_, so this needs no lock.
  file_.reset();
  name_.clear();
}

void BgmStream::SetLooped(bool looped) {
  looped_ = looped;
  std::lock_guard guard(mixer_.lock_);
  // A file read to its end goes on from its start once it loops.
  if (looped && ended_ && file_) {
    file_->Rewind();
    ended_ = false;
  }
}

void BgmStream::Rewind() {
  if (file_) file_->Rewind();
  std::lock_guard guard(mixer_.lock_);
  readFrame_ = filled_ = 0;
  ended_ = false;
}

void BgmStream::Update() {
  if (!file_) return;
  const size_t capacity = ring_.size() / 2;
  size_t space;
  {
    std::lock_guard guard(mixer_.lock_);
    if (ended_) {
      if (filled_ == 0) playing_ = false;
      return;
    }
    space = capacity - filled_;
  }
  // The file is read without the lock; only this thread adds to the ring, so
  // the space can only grow meanwhile.
  scratch_.resize(space * 2);
  size_t got = 0;
  bool ended = false;
  bool rewound = false;
  while (got < space) {
    const size_t n = file_->Read(scratch_.data() + got * 2, space - got);
    got += n;
    if (n > 0) {
      rewound = false;
    } else if (looped_ && !rewound) {
      // A short loop may wrap several times in one fill: 300 frames into a space of 1000 go in as
      // 300, 300, 300 and 100.
      file_->Rewind();
      rewound = true;  // a sound of no frames at all is not read again and again
    } else {
      ended = true;
      break;
    }
  }
  std::lock_guard guard(mixer_.lock_);
  // Mixing meanwhile moves readFrame_ forward by as much as it lowers filled_, so the write
  // position is unaffected. With capacity 1000, readFrame_ 900 and filled_ 50, writing starts at
  // 950: 50 frames go there and the rest from 0.
  size_t writeFrame = (readFrame_ + filled_) % capacity;
  for (size_t done = 0; done < got;) {
    const size_t n = std::min(got - done, capacity - writeFrame);
    std::memcpy(&ring_[writeFrame * 2], &scratch_[done * 2], n * 2 * sizeof(int16_t));
    done += n;
    writeFrame = (writeFrame + n) % capacity;
  }
  filled_ += got;
  ended_ = ended;
  // The ring may have run dry during the read, when MixInto still saw ended_ false and took it for
  // a stall.
  if (ended_ && filled_ == 0) playing_ = false;
}

void BgmStream::Play() {
  std::lock_guard guard(mixer_.lock_);
  if (file_) playing_ = true;
}

size_t BgmStream::Buffered() const {
  std::lock_guard guard(mixer_.lock_);
  return filled_;
}

void BgmStream::MixInto(float* acc, size_t frames, float gain) {
  const size_t capacity = ring_.size() / 2;
  size_t done = 0;
  while (done < frames && filled_ > 0) {
    // The third limit ends a run at the ring's edge; the next pass goes on from frame 0.
    const size_t n = std::min({frames - done, filled_, capacity - readFrame_});
    const int16_t* in = &ring_[readFrame_ * 2];
    float* to = acc + done * 2;
    for (size_t i = 0; i < n * 2; ++i) to[i] += in[i] * gain;
    done += n;
    filled_ -= n;
    readFrame_ = (readFrame_ + n) % capacity;
  }
  // Played to the end of a sound that does not loop; a ring that ran dry
  // before the end is a stall, and the music goes on when it is filled.
  if (filled_ == 0 && ended_) playing_ = false;
}

void Mixer::MixFrames(int16_t* out, size_t frames) {
  std::lock_guard guard(lock_);
  // Silence costs nothing: most of the time nothing plays.
  if (std::none_of(channels_.begin(), channels_.end(),
                   [](const MixerChannel* c) { return c->playing_; })) {
    std::fill_n(out, frames * kAudioChannels, int16_t{0});
    return;
  }
  for (size_t done = 0; done < frames;) {
    const size_t n = std::min(kBlockFrames, frames - done);
    std::fill_n(acc_.begin(), n * kAudioChannels, 0.0f);
    for (MixerChannel* channel : channels_) {
      // A silent channel plays on too: a voice at volume 0 still ends in time.
      if (channel->playing_) channel->MixInto(acc_.data(), n, channel->gain_);
    }
    int16_t* to = out + done * kAudioChannels;
    for (size_t i = 0; i < n * kAudioChannels; ++i) {
      // Channels can add up past 16 bits: 30000 + 30000 is clamped to 32767 instead of wrapping
      // round.
      to[i] = static_cast<int16_t>(std::lrint(std::clamp(acc_[i], -32768.0f, 32767.0f)));
    }
    done += n;
  }
}

}  // namespace torvane
