#include "sound/wav.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/audio_device.h"
#include "core/file_io.h"

namespace torvane {

namespace {

constexpr int kFrameBytes = kAudioChannels * sizeof(int16_t);
// A wave file held whole is refused when it, or the sound it becomes, is
// larger than this (25 minutes of the mixer's sound).
constexpr uint64_t kMaxWholeFile = 256u << 20;
// Sample rates a wave file may have: a lower one would swell a small file
// into hours of sound.
constexpr int kMinRate = 1000, kMaxRate = 384000;
// How much of the file the stream reads at a time.
constexpr size_t kPieceBytes = 32 * 1024;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}

// Converts sound of any SDL format to the mixer's. A stream that resamples
// keeps some frames back until the end: padding it with silence gets them
// out, and the output is cut to the length the input has at 44100 Hz.
class Converter {
 public:
  Converter() = default;
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (stream_ != nullptr) SDL_FreeAudioStream(stream_);
  }

  bool Open(SDL_AudioFormat format, int channels, int rate, std::string& error) {
    stream_ = SDL_NewAudioStream(format, static_cast<Uint8>(channels), rate, AUDIO_S16SYS,
                                 kAudioChannels, kAudioRate);
    if (stream_ == nullptr) {
      error = std::string("cannot convert this sound: ") + SDL_GetError();
      return false;
    }
    format_ = format;
    rate_ = rate;
    frameBytes_ = static_cast<size_t>(channels) * SDL_AUDIO_BITSIZE(format) / 8;
    return true;
  }
  bool Put(const void* data, size_t bytes) {
    inFrames_ += bytes / frameBytes_;
    return SDL_AudioStreamPut(stream_, data, static_cast<int>(bytes)) == 0;
  }
  // No more input: what is held back comes out.
  bool Finish() {
    finished_ = true;
    if (rate_ != kAudioRate) {
      const std::vector<uint8_t> silence(frameBytes_ * static_cast<size_t>(rate_ / 10 + 1024),
                                         format_ == AUDIO_U8 ? 0x80 : 0);
      if (SDL_AudioStreamPut(stream_, silence.data(), static_cast<int>(silence.size())) != 0) {
        return false;
      }
    }
    return SDL_AudioStreamFlush(stream_) == 0;
  }
  // Up to `frames` converted frames; 0 when none are ready.
  size_t Get(int16_t* out, size_t frames) {
    if (finished_) {
      const uint64_t total = inFrames_ * kAudioRate / static_cast<uint64_t>(rate_);
      frames = static_cast<size_t>(std::min<uint64_t>(frames, total - std::min(total, outFrames_)));
    }
    const int avail = SDL_AudioStreamAvailable(stream_);
    const size_t want =
        std::min<size_t>(frames, static_cast<size_t>(std::max(avail, 0)) / kFrameBytes);
    if (want == 0) return 0;
    const int got = SDL_AudioStreamGet(stream_, out, static_cast<int>(want * kFrameBytes));
    const size_t n = got > 0 ? static_cast<size_t>(got) / kFrameBytes : 0;
    outFrames_ += n;
    return n;
  }
  bool Finished() const { return finished_; }
  void Clear() {
    SDL_AudioStreamClear(stream_);
    inFrames_ = outFrames_ = 0;
    finished_ = false;
  }

 private:
  SDL_AudioStream* stream_ = nullptr;
  SDL_AudioFormat format_ = 0;
  int rate_ = kAudioRate;
  size_t frameBytes_ = 1;
  uint64_t inFrames_ = 0, outFrames_ = 0;
  bool finished_ = false;
};

// Where the samples of a PCM or float wave file lie, and their format.
struct WavLayout {
  SDL_AudioFormat Format = 0;
  int Channels = 0, Rate = 0, BlockAlign = 0;
  bool Packed24 = false;  // 24-bit samples, widened to 32 bits before conversion
  uint64_t DataOffset = 0, DataSize = 0;
};

// Reads the chunks of a RIFF wave file. Returns false with `error` for a file
// that is not one; `streamable` tells whether its data can be read as it is.
bool ReadLayout(DataFile& file, WavLayout& layout, bool& streamable, std::string& error) {
  streamable = false;
  uint8_t head[12];
  if (!file.ReadAt(0, head, sizeof head).ok() || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    error = "not a wave file";
    return false;
  }
  bool haveFormat = false;
  uint16_t tag = 0, bits = 0;
  uint64_t at = 12;
  for (int chunks = 0; chunks < 1000 && file.Holds(static_cast<int64_t>(at), 8); ++chunks) {
    uint8_t chunk[8];
    file.ReadAt(static_cast<int64_t>(at), chunk, sizeof chunk);
    const uint32_t size = Le32(chunk + 4);
    const uint64_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[26] = {};
      const size_t n = std::min<size_t>(size, sizeof fmt);
      if (n < 16 || !file.ReadAt(static_cast<int64_t>(body), fmt, n).ok()) break;
      tag = Le16(fmt);
      layout.Channels = Le16(fmt + 2);
      layout.Rate = static_cast<int>(std::min<uint32_t>(Le32(fmt + 4), INT_MAX));
      layout.BlockAlign = Le16(fmt + 12);
      bits = Le16(fmt + 14);
      if (tag == 0xFFFE && n >= 26) tag = Le16(fmt + 24);  // the sub-format's tag
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) break;
      layout.DataOffset = body;
      layout.DataSize = std::min<uint64_t>(size, file.Size() - body);
      break;
    }
    at = body + size + (size & 1);
  }
  if (!haveFormat || layout.DataOffset == 0) {
    error = "wave file without format or data";
    return false;
  }
  const bool pcm = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool fl = tag == 3 && bits == 32;
  if (!pcm && !fl) return true;  // compressed: decoded whole
  if (layout.Channels < 1 || layout.Channels > 8 || layout.Rate < kMinRate ||
      layout.Rate > kMaxRate || layout.BlockAlign != layout.Channels * bits / 8) {
    error = "wave file with a broken format";
    return false;
  }
  layout.Format = fl           ? AUDIO_F32LSB
                  : bits == 8  ? AUDIO_U8
                  : bits == 16 ? AUDIO_S16LSB
                               : AUDIO_S32LSB;
  layout.Packed24 = bits == 24;
  layout.DataSize -= layout.DataSize % static_cast<uint64_t>(layout.BlockAlign);
  streamable = true;
  return true;
}

// Whether the bytes begin as a RIFF wave file does.
bool IsRiffWave(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

// Makes every chunk length of a RIFF wave file in memory fit the bytes that
// are there, so that a header that promises gigabytes is read as what it
// holds instead of being allocated for. The stream reads files the same way.
void FitChunksToFile(std::vector<uint8_t>& bytes) {
  const auto put32 = [&bytes](size_t at, uint64_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(4, std::min<uint64_t>(Le32(&bytes[4]), bytes.size() - 8));
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint64_t length = Le32(&bytes[at + 4]);
    const uint64_t there = bytes.size() - (at + 8);
    if (length > there) {
      put32(at + 4, there);
      return;
    }
    at += 8 + length + (length & 1);
  }
}

// 24-bit little-endian samples to 32-bit ones, the low byte zero.
void Widen24(const uint8_t* in, size_t samples, std::vector<uint8_t>& out) {
  out.resize(samples * 4);
  for (size_t i = 0; i < samples; ++i) {
    out[i * 4] = 0;
    std::memcpy(&out[i * 4 + 1], in + i * 3, 3);
  }
}

}  // namespace

bool LoadWav(const std::filesystem::path& path, PcmSound& out, std::string& error) {
  DataFile file(path);
  if (!file.ok()) {
    error = file.Status().Describe();
    return false;
  }
  if (file.Size() > kMaxWholeFile) {
    error = "wave file too large";
    return false;
  }
  std::vector<uint8_t> bytes(file.Size());
  if (const IoStatus read = file.ReadAt(0, bytes.data(), bytes.size()); !read.ok()) {
    error = "cannot be read: " + read.Why();
    return false;
  }
  // Only a file that is what it says reaches SDL, which takes a header's
  // lengths on trust.
  if (!IsRiffWave(bytes)) {
    error = "not a wave file";
    return false;
  }
  FitChunksToFile(bytes);
  SDL_AudioSpec spec;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (rw == nullptr || SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length) == nullptr) {
    error = std::string("not a playable wave file: ") + SDL_GetError();
    return false;
  }
  const uint64_t inFrames =
      length / std::max(1, SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels);
  if (spec.freq < kMinRate || spec.freq > kMaxRate ||
      inFrames * kAudioRate / static_cast<uint64_t>(spec.freq) * kFrameBytes > kMaxWholeFile) {
    SDL_FreeWAV(buffer);
    error = "wave file with a sample rate of " + std::to_string(spec.freq) + " or too long";
    return false;
  }
  Converter conv;
  bool ok = conv.Open(spec.format, spec.channels, spec.freq, error);
  if (ok) {
    ok = conv.Put(buffer, length) && conv.Finish();
    if (!ok) error = std::string("cannot convert this sound: ") + SDL_GetError();
  }
  SDL_FreeWAV(buffer);
  if (!ok) return false;
  PcmSound sound;
  std::vector<int16_t> piece(8192 * kAudioChannels);
  while (const size_t n = conv.Get(piece.data(), 8192)) {
    sound.Samples.insert(sound.Samples.end(), piece.begin(),
                         piece.begin() + static_cast<std::ptrdiff_t>(n * kAudioChannels));
  }
  out = std::move(sound);
  return true;
}

struct WavStream::Source {
  // A PCM file, read as asked for...
  std::unique_ptr<DataFile> File;
  WavLayout Layout;
  Converter Conv;
  uint64_t Pos = 0;  // bytes of the data read so far
  std::vector<uint8_t> Piece, Wide;
  // ... or a compressed one, decoded whole.
  PcmSound Whole;
  size_t WholePos = 0;
};

WavStream::WavStream() = default;
WavStream::~WavStream() = default;

bool WavStream::Open(const std::filesystem::path& path, std::string& error) {
  source_.reset();
  auto source = std::make_unique<Source>();
  source->File = std::make_unique<DataFile>(path);
  if (!source->File->ok()) {
    error = source->File->Status().Describe();
    return false;
  }
  bool streamable = false;
  if (!ReadLayout(*source->File, source->Layout, streamable, error)) return false;
  if (streamable) {
    const WavLayout& l = source->Layout;
    if (!source->Conv.Open(l.Packed24 ? AUDIO_S32LSB : l.Format, l.Channels, l.Rate, error)) {
      return false;
    }
  } else {
    source->File.reset();
    if (!LoadWav(path, source->Whole, error)) return false;
  }
  source_ = std::move(source);
  return true;
}

size_t WavStream::Read(int16_t* out, size_t frames) {
  if (!source_) return 0;
  Source& s = *source_;
  if (!s.File) {
    const size_t n = std::min(frames, s.Whole.Frames() - s.WholePos);
    if (n > 0) std::memcpy(out, s.Whole.Samples.data() + s.WholePos * 2, n * kFrameBytes);
    s.WholePos += n;
    return n;
  }
  size_t got = 0;
  while (got < frames) {
    const size_t n = s.Conv.Get(out + got * 2, frames - got);
    got += n;
    if (n > 0) continue;
    if (s.Conv.Finished()) break;
    if (s.Pos == s.Layout.DataSize) {
      if (!s.Conv.Finish()) break;
      continue;
    }
    uint64_t size = std::min<uint64_t>(kPieceBytes, s.Layout.DataSize - s.Pos);
    size -= size % static_cast<uint64_t>(s.Layout.BlockAlign);
    if (size == 0) size = s.Layout.DataSize - s.Pos;
    s.Piece.resize(size);
    if (!s.File->ReadAt(static_cast<int64_t>(s.Layout.DataOffset + s.Pos), s.Piece.data(), size)
             .ok()) {
      s.Pos = s.Layout.DataSize;  // a file cut short ends the sound there
      continue;
    }
    s.Pos += size;
    const uint8_t* data = s.Piece.data();
    size_t bytes = size;
    if (s.Layout.Packed24) {
      Widen24(data, size / 3, s.Wide);
      data = s.Wide.data();
      bytes = s.Wide.size();
    }
    if (!s.Conv.Put(data, bytes)) s.Pos = s.Layout.DataSize;
  }
  return got;
}

void WavStream::Rewind() {
  if (!source_) return;
  source_->WholePos = 0;
  source_->Pos = 0;
  if (source_->File) source_->Conv.Clear();
}

}  // namespace torvane
