#include "journal/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/file_io.h"
#include "core/game_files.h"
#include "persistence/slot_files.h"

namespace torvane::journal {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'T', 'V', 'J', 'O', 'U', 'R', 'N', '\n'};
// Save files are mostly zeros: runs of zeros are written as their length.
constexpr size_t kMaxSaveBytes = 1 << 20;
constexpr size_t kMaxFiles = 64;

bool ReadFile(const fs::path& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  out.resize(static_cast<size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

// Zero runs as (0, length); other bytes as they are.
void PackZeros(Writer& w, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> packed;
  for (size_t i = 0; i < bytes.size();) {
    if (bytes[i] != 0) {
      packed.push_back(bytes[i++]);
      continue;
    }
    size_t run = 0;
    while (i < bytes.size() && bytes[i] == 0 && run < 255) ++run, ++i;
    packed.push_back(0);
    packed.push_back(static_cast<uint8_t>(run));
  }
  w.Unsigned(bytes.size());
  w.Unsigned(packed.size());
  w.Bytes(packed.data(), packed.size());
}

std::vector<uint8_t> UnpackZeros(Reader& r) {
  const auto size = static_cast<size_t>(r.Bounded(0, kMaxSaveBytes, "save file size"));
  const auto packedSize = static_cast<size_t>(r.Bounded(0, 2 * kMaxSaveBytes, "packed size"));
  const std::vector<uint8_t> packed = r.Bytes(packedSize);
  std::vector<uint8_t> out;
  out.reserve(size);
  for (size_t i = 0; i < packed.size(); ++i) {
    if (packed[i] != 0) {
      out.push_back(packed[i]);
    } else if (i + 1 < packed.size()) {
      out.insert(out.end(), packed[++i], 0);
    } else {
      r.Fail("a save file's packed bytes end inside a run of zeros");
    }
    if (out.size() > size) r.Fail("a save file unpacks to more bytes than it says");
  }
  if (out.size() != size) r.Fail("a save file unpacks to fewer bytes than it says");
  return out;
}

void WriteDigests(Writer& w, const std::vector<FileDigest>& files) {
  w.Unsigned(files.size());
  for (const FileDigest& f : files) {
    w.Text(f.Name);
    w.Unsigned(f.Size);
    w.Unsigned(f.Digest);
  }
}

std::vector<FileDigest> ReadDigests(Reader& r) {
  std::vector<FileDigest> files(static_cast<size_t>(r.Bounded(0, kMaxFiles, "file count")));
  for (FileDigest& f : files) {
    f.Name = r.Text(256);
    f.Size = r.Unsigned();
    f.Digest = r.Unsigned();
  }
  return files;
}

}  // namespace

const char* TagName(Tag tag) {
  switch (tag) {
    case Tag::Created:
      return "Created";
    case Tag::Paint:
      return "Paint";
    case Tag::CloseRequested:
      return "CloseRequested";
    case Tag::Close:
      return "Close";
    case Tag::MouseDown:
      return "MouseDown";
    case Tag::Wheel:
      return "Wheel";
    case Tag::KeyPressed:
      return "KeyPressed";
    case Tag::MenuOpening:
      return "MenuOpening";
    case Tag::SlotListOpening:
      return "SlotListOpening";
    case Tag::MenuPicked:
      return "MenuPicked";
    case Tag::SlotPicked:
      return "SlotPicked";
    case Tag::TimerFired:
      return "TimerFired";
    case Tag::PadChanged:
      return "PadChanged";
    case Tag::DataFilesChanged:
      return "DataFilesChanged";
    case Tag::SettingChanged:
      return "SettingChanged";
    case Tag::DebugAction:
      return "DebugAction";
    case Tag::Clock:
      return "a clock reading";
    case Tag::Keys:
      return "the held keys";
    case Tag::Cursor:
      return "the pointer";
    case Tag::Visible:
      return "a window's visibility";
    case Tag::Result:
      return "a port's answer";
    case Tag::Point:
      return "a screen point";
    case Tag::Query:
      return "the close question's answer";
    case Tag::Comment:
      return "a save comment";
    case Tag::Mounts:
      return "the mount table";
    case Tag::Audio:
      return "the sound card's progress";
    case Tag::Windows:
      return "the list of windows";
    case Tag::Settings:
      return "the settings dialog's answer";
    case Tag::End:
      return "the end of the session";
    default:
      return "an unknown record";
  }
}

uint64_t Digest(const uint8_t* data, size_t size) {
  // Eight bytes at a time through two multiply-rotate lanes, then folded.
  uint64_t a = 0x9E3779B97F4A7C15ull ^ size, b = 0xC2B2AE3D27D4EB4Full;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, data + i, 8);
    a = (a ^ w) * 0xFF51AFD7ED558CCDull;
    a = (a << 31) | (a >> 33);
    b = (b + w) * 0xC4CEB9FE1A85EC53ull;
  }
  uint64_t tail = 0;
  if (size > i) std::memcpy(&tail, data + i, size - i);
  a = (a ^ tail) * 0xFF51AFD7ED558CCDull;
  uint64_t h = a ^ ((b << 29) | (b >> 35));
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

std::string DigestText(uint64_t digest) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

std::vector<FileDigest> DigestGameData(const fs::path& gameDir) {
  std::vector<FileDigest> out;
  for (const char* name :
       {kScriptArchiveName, kGraphicsArchiveName, kMessageFileName, kVoiceTableName}) {
    FileDigest f{name, 0, 0};
    std::vector<uint8_t> bytes;
    if (ReadFile(ResolveGamePath(gameDir, name), bytes)) {
      f.Size = bytes.size();
      f.Digest = Digest(bytes.data(), bytes.size());
    }
    out.push_back(f);
  }
  // The sound folders by their names and sizes: reading every wave would
  // cost more than the replay itself.
  for (const char* folder : {"Sound", "VOICE"}) {
    std::vector<std::string> lines;
    std::error_code ec;
    const fs::path dir = ResolveGamePath(gameDir, folder);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code sizeError;
      const uintmax_t size = fs::file_size(it->path(), sizeError);
      lines.push_back(it->path().filename().string() + " " + std::to_string(sizeError ? 0 : size));
    }
    std::sort(lines.begin(), lines.end());
    std::string listing;
    for (const std::string& l : lines) listing += l + "\n";
    out.push_back({std::string(folder) + "/", lines.size(),
                   Digest(reinterpret_cast<const uint8_t*>(listing.data()), listing.size())});
  }
  return out;
}

std::vector<SaveFile> ReadSaveFiles(const fs::path& dir) {
  std::vector<SaveFile> out;
  for (int slot = 0; slot <= kSlotCount; ++slot) {
    SaveFile f{SlotFiles::SlotFileName(slot), {}};
    if (ReadFile(dir / f.Name, f.Bytes) && f.Bytes.size() <= kMaxSaveBytes) {
      out.push_back(std::move(f));
    }
  }
  return out;
}

std::vector<FileDigest> DigestSaveFiles(const fs::path& dir) {
  std::vector<FileDigest> out;
  for (const SaveFile& f : ReadSaveFiles(dir)) {
    out.push_back({f.Name, f.Bytes.size(), Digest(f.Bytes.data(), f.Bytes.size())});
  }
  return out;
}

std::vector<std::string> CompareData(const std::vector<FileDigest>& recorded,
                                     const std::vector<FileDigest>& now) {
  std::vector<std::string> out;
  for (const FileDigest& r : recorded) {
    auto it =
        std::find_if(now.begin(), now.end(), [&](const FileDigest& n) { return n.Name == r.Name; });
    if (it == now.end()) {
      out.push_back(r.Name + ": not in the game");
    } else if (!(*it == r)) {
      out.push_back(r.Name + ": digest " + DigestText(it->Digest) + ", size " +
                    std::to_string(it->Size) + "; recorded with digest " + DigestText(r.Digest) +
                    ", size " + std::to_string(r.Size));
    }
  }
  return out;
}

// ---------------------------------------------------------------- Writer

Writer::~Writer() {
  Close();
}

bool Writer::Open(const fs::path& path, const Header& header, std::string& error) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = path.string() + ": " + std::strerror(errno);
    return false;
  }
  Bytes(kMagic, sizeof kMagic);
  Unsigned(header.Format);
  Text(header.Build);
  WriteDigests(*this, header.Data);
  Unsigned(header.Saves.size());
  for (const SaveFile& f : header.Saves) {
    Text(f.Name);
    PackZeros(*this, f.Bytes);
  }
  WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  if (deflateInit(&zip_, Z_DEFAULT_COMPRESSION) != Z_OK) {
    error = "cannot start compressing";
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  deflating_ = true;
  return true;
}

void Writer::Unsigned(uint64_t v) {
  while (v >= 0x80) {
    buffer_.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  buffer_.push_back(static_cast<uint8_t>(v));
}

void Writer::Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  buffer_.insert(buffer_.end(), p, p + size);
}

void Writer::WriteOut(const uint8_t* data, size_t size) {
  size_t done = 0;
  while (fd_ >= 0 && done < size) {
    const ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full disk ends the journal; the game goes on.
      std::fprintf(stderr, "Torvane: the journal could not be written: %s\n", std::strerror(errno));
      ::close(fd_);
      fd_ = -1;
      break;
    }
    done += static_cast<size_t>(n);
  }
}

void Writer::Deflate(int mode) {
  if (!deflating_) {
    buffer_.clear();
    return;
  }
  zip_.next_in = buffer_.data();
  zip_.avail_in = static_cast<uInt>(buffer_.size());
  packed_.resize(deflateBound(&zip_, zip_.avail_in) + 64);
  int result;
  do {
    zip_.next_out = packed_.data();
    zip_.avail_out = static_cast<uInt>(packed_.size());
    result = deflate(&zip_, mode);
    WriteOut(packed_.data(), packed_.size() - zip_.avail_out);
  } while (zip_.avail_out == 0 || (mode == Z_FINISH && result == Z_OK));
  buffer_.clear();
}

void Writer::Flush() {
  if (!buffer_.empty()) Deflate(Z_SYNC_FLUSH);
}

void Writer::Close() {
  if (deflating_) {
    Deflate(Z_FINISH);
    deflateEnd(&zip_);
    deflating_ = false;
  }
  buffer_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---------------------------------------------------------------- Reader

Reader::Reader(const fs::path& path) {
  if (!ReadFile(path, bytes_)) throw JournalError(path.string() + ": cannot be read", 0);
  if (bytes_.size() < sizeof kMagic || std::memcmp(bytes_.data(), kMagic, sizeof kMagic) != 0) {
    throw JournalError(path.string() + ": not a Torvane journal", 0);
  }
  pos_ = sizeof kMagic;
  header_.Format = static_cast<uint32_t>(Unsigned());
  if (header_.Format < kOldestFormat || header_.Format > kFormatVersion) {
    Fail("journal format " + std::to_string(header_.Format) + ", this engine reads formats " +
         std::to_string(kOldestFormat) + " to " + std::to_string(kFormatVersion));
  }
  header_.Build = Text(256);
  header_.Data = ReadDigests(*this);
  header_.Saves.resize(static_cast<size_t>(Bounded(0, kMaxFiles, "save file count")));
  for (SaveFile& f : header_.Saves) {
    f.Name = Text(64);
    // Only the engine's own save names: a journal never writes elsewhere.
    bool known = false;
    for (int slot = 0; slot <= kSlotCount; ++slot) {
      known = known || f.Name == SlotFiles::SlotFileName(slot);
    }
    if (!known) Fail("a save file named \"" + f.Name + "\"");
    f.Bytes = UnpackZeros(*this);
  }
  // The records follow, deflated: they replace the packed bytes, so offsets
  // go on from the header's end.
  const size_t headerEnd = pos_;
  std::vector<uint8_t> records;
  z_stream zip{};
  if (inflateInit(&zip) != Z_OK) Fail("cannot start inflating the records");
  zip.next_in = bytes_.data() + headerEnd;
  zip.avail_in = static_cast<uInt>(bytes_.size() - headerEnd);
  uint8_t chunk[1 << 16];
  int result = Z_OK;
  while (result == Z_OK) {
    zip.next_out = chunk;
    zip.avail_out = sizeof chunk;
    result = inflate(&zip, Z_NO_FLUSH);
    records.insert(records.end(), chunk, chunk + (sizeof chunk - zip.avail_out));
    if (result == Z_BUF_ERROR && zip.avail_in == 0) break;  // cut short: read what is there
  }
  const size_t failedAt = headerEnd + (bytes_.size() - headerEnd - zip.avail_in);
  const std::string why = zip.msg ? zip.msg : "bad data";
  inflateEnd(&zip);
  if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
    throw JournalError("the records are corrupt (" + why + ") in the file", failedAt);
  }
  bytes_.resize(headerEnd);
  bytes_.insert(bytes_.end(), records.begin(), records.end());
}

Tag Reader::Peek() const {
  if (AtEnd()) Fail("the journal is cut short");
  return static_cast<Tag>(bytes_[pos_]);
}

uint8_t Reader::Byte() {
  if (AtEnd()) Fail("the journal is cut short");
  return bytes_[pos_++];
}

uint64_t Reader::Unsigned() {
  uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const uint8_t b = Byte();
    v |= uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) return v;
  }
  Fail("a number longer than 64 bits");
}

int64_t Reader::Bounded(int64_t lo, int64_t hi, const char* what) {
  const uint64_t at = pos_;
  const uint64_t v = Unsigned();
  if (v > static_cast<uint64_t>(hi) || static_cast<int64_t>(v) < lo) {
    throw JournalError(std::string(what) + " " + std::to_string(v) + " out of range", at);
  }
  return static_cast<int64_t>(v);
}

std::string Reader::Text(size_t limit) {
  const auto size = static_cast<size_t>(Bounded(0, static_cast<int64_t>(limit), "text length"));
  const std::vector<uint8_t> b = Bytes(size);
  return {b.begin(), b.end()};
}

std::vector<uint8_t> Reader::Bytes(size_t size) {
  if (size > bytes_.size() - pos_) Fail("the journal is cut short");
  std::vector<uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                           bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + size));
  pos_ += size;
  return out;
}

}  // namespace torvane::journal
