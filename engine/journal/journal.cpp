#include "journal/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// A save file whole, opened as the data files are: a pipe or a folder under a
// save's name is not waited on or read. False when it is missing, is no
// regular file, or is larger than `limit`.
bool ReadSmallFile(const fs::path& path, uint64_t limit, std::vector<uint8_t>& out) {
  DataFile file(path);
  if (!file.ok() || file.Size() > limit) return false;
  out.resize(static_cast<size_t>(file.Size()));
  return file.ReadAt(0, out.data(), out.size()).ok();
}

// Every file a session may read from the save folder: the system file, the
// slot files and the quick slot's, and the pictures beside them.
std::vector<std::string> SaveFileNames() {
  std::vector<std::string> names;
  for (int slot = 0; slot <= kQuickSlot; ++slot) names.push_back(SlotFiles::SlotFileName(slot));
  for (int slot = 1; slot <= kQuickSlot; ++slot) names.push_back(SlotFiles::PictureFileName(slot));
  return names;
}

// Digest() over a stream of pieces: eight-byte words through the two lanes,
// the tail folded in at the end. Pieces must be whole words but the last.
class Digester {
 public:
  explicit Digester(uint64_t size) : a_(0x9E3779B97F4A7C15ull ^ size) {}
  void Add(const uint8_t* data, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t w;
      std::memcpy(&w, data + i, 8);
      a_ = (a_ ^ w) * 0xFF51AFD7ED558CCDull;
      a_ = (a_ << 31) | (a_ >> 33);
      b_ = (b_ + w) * 0xC4CEB9FE1A85EC53ull;
    }
    if (size > i) std::memcpy(&tail_, data + i, size - i);
  }
  uint64_t Done() const {
    const uint64_t a = (a_ ^ tail_) * 0xFF51AFD7ED558CCDull;
    uint64_t h = a ^ ((b_ << 29) | (b_ >> 35));
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
  }

 private:
  uint64_t a_, b_ = 0xC2B2AE3D27D4EB4Full, tail_ = 0;
};

// A data file's size and digest, read a piece at a time: an archive of any
// size costs a piece of memory. False when it cannot be read.
bool DigestFile(const fs::path& path, FileDigest& out) {
  DataFile file(path);
  if (!file.ok()) return false;
  Digester digest(file.Size());
  std::vector<uint8_t> piece(size_t{1} << 20);
  for (uint64_t at = 0; at < file.Size();) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(piece.size(), file.Size() - at));
    if (!file.ReadAt(static_cast<int64_t>(at), piece.data(), n).ok()) return false;
    digest.Add(piece.data(), n);
    at += n;
  }
  out.Size = file.Size();
  out.Digest = digest.Done();
  return true;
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
  Digester digest(size);
  digest.Add(data, size);
  return digest.Done();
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
    if (!DigestFile(ResolveGamePath(gameDir, name), f)) f = {name, 0, 0};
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
  for (const std::string& name : SaveFileNames()) {
    SaveFile f{name, {}};
    if (ReadSmallFile(dir / name, kMaxSaveBytes, f.Bytes)) out.push_back(std::move(f));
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
  // As a data file is opened: a pipe or a device under the journal's name is
  // refused at once, never waited on, and nothing is cut before it is known
  // to be a regular file.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd_ < 0) {
    // A folder fails with EISDIR, a pipe nobody reads with ENXIO: either is
    // named for what it is.
    const int err = errno;
    struct stat st;
    const bool other = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    error = path.string() + ": " + (other ? NotRegularReason(st.st_mode) : ErrnoText(err));
    return false;
  }
  struct stat st;
  std::string why;
  if (::fstat(fd_, &st) != 0) {
    why = ErrnoText(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = NotRegularReason(st.st_mode);
  } else if (::ftruncate(fd_, 0) != 0) {
    why = ErrnoText(errno);
  }
  if (!why.empty()) {
    error = path.string() + ": " + why;
    ::close(fd_);
    fd_ = -1;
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

// The file under the Reader: the header's bytes straight from it, then the
// records inflated piece by piece into `ahead`.
struct Reader::Stream {
  explicit Stream(const fs::path& path) : file(path) {}
  ~Stream() {
    if (inflating) inflateEnd(&zip);
  }
  DataFile file;
  uint64_t fileAt = 0;  // the next byte of the file to read
  bool inflating = false;
  bool ended = false;  // the records' stream ended, or the file did
  z_stream zip{};
  std::vector<uint8_t> packed;
  // The bytes from offset `aheadAt` on, some already taken (for Rewind).
  std::vector<uint8_t> ahead;
  uint64_t aheadAt = 0;
  uint64_t recordsAt = 0;  // the offset of the records' first byte
  uint64_t inflated = 0;
  uint64_t inflateLimit = 0;
};

namespace {

constexpr size_t kPiece = size_t{1} << 16;
// Deflate writes no more than this many bytes for each byte it packs.
constexpr uint64_t kDeflateMostRatio = 1032;

}  // namespace

Reader::Reader(const fs::path& path) : in_(std::make_unique<Stream>(path)), name_(path.string()) {
  const IoStatus& status = in_->file.Status();
  if (!status.ok()) FailAt("cannot be read: " + status.Why(), 0);
  in_->inflateLimit = std::max(kInflateFloor, kInflateRatio * in_->file.Size());
  ReadHeader();
  StartRecords();
}

Reader::~Reader() = default;

void Reader::FailAt(const std::string& what, uint64_t offset) const {
  throw JournalError(name_ + ": " + what, offset);
}

void Reader::ReadHeader() {
  if (!Ensure(sizeof kMagic) || std::memcmp(in_->ahead.data(), kMagic, sizeof kMagic) != 0) {
    FailAt("not a Torvane journal", 0);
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
  const std::vector<std::string> known = SaveFileNames();
  for (SaveFile& f : header_.Saves) {
    f.Name = Text(64);
    // Only the engine's own save names: a journal never writes elsewhere.
    if (std::find(known.begin(), known.end(), f.Name) == known.end()) {
      Fail("a save file named \"" + f.Name + "\"");
    }
    f.Bytes = UnpackZeros(*this);
  }
}

void Reader::StartRecords() {
  // The header's offsets are the file's own; the records' go on from its
  // end through the inflated bytes.
  Stream& s = *in_;
  if (inflateInit(&s.zip) != Z_OK) Fail("cannot start inflating the records");
  s.inflating = true;
  s.fileAt = pos_;
  s.ahead.clear();
  s.aheadAt = pos_;
  s.recordsAt = pos_;
  s.packed.resize(kPiece);
}

uint64_t Reader::MostLeft() const {
  const Stream& s = *in_;
  const uint64_t buffered = s.aheadAt + s.ahead.size() - pos_;
  if (!s.inflating) return s.file.Size() - pos_;
  if (s.ended) return buffered;
  const uint64_t packedLeft = s.file.Size() - s.fileAt + s.zip.avail_in;
  // What inflate may still hold back is a match's length, well under a kilobyte.
  const uint64_t most = packedLeft * kDeflateMostRatio + 1024;
  return buffered + std::min(most, s.inflateLimit - s.inflated);
}

bool Reader::Ensure(size_t size) const {
  Stream& s = *in_;
  const auto have = [&] { return s.aheadAt + s.ahead.size() - pos_; };
  if (have() >= size) return true;
  // What was taken goes, but for the few bytes Rewind may go back over.
  const uint64_t keepFrom = std::max(s.aheadAt, pos_ > kRewindBytes ? pos_ - kRewindBytes : 0);
  s.ahead.erase(s.ahead.begin(),
                s.ahead.begin() + static_cast<std::ptrdiff_t>(keepFrom - s.aheadAt));
  s.aheadAt = keepFrom;
  while (have() < size) {
    const size_t old = s.ahead.size();
    if (!s.inflating) {
      const uint64_t n =
          std::min<uint64_t>(std::max<uint64_t>(size - have(), kPiece), s.file.Size() - s.fileAt);
      if (n == 0) return false;
      s.ahead.resize(old + n);
      const IoStatus read = s.file.ReadAt(static_cast<int64_t>(s.fileAt), s.ahead.data() + old, n);
      if (!read.ok()) FailAt("cannot be read: " + read.Why(), s.fileAt);
      s.fileAt += n;
      continue;
    }
    if (s.ended) return false;
    if (s.zip.avail_in == 0) {
      const auto n = static_cast<size_t>(std::min<uint64_t>(kPiece, s.file.Size() - s.fileAt));
      if (n == 0) {
        // Cut short, as a crash leaves it: the records up to the last flush.
        s.ended = true;
        return false;
      }
      const IoStatus read = s.file.ReadAt(static_cast<int64_t>(s.fileAt), s.packed.data(), n);
      if (!read.ok()) FailAt("cannot be read: " + read.Why(), s.fileAt);
      s.fileAt += n;
      s.zip.next_in = s.packed.data();
      s.zip.avail_in = static_cast<uInt>(n);
    }
    s.ahead.resize(old + kPiece);
    s.zip.next_out = s.ahead.data() + old;
    s.zip.avail_out = static_cast<uInt>(kPiece);
    const int result = inflate(&s.zip, Z_NO_FLUSH);
    const size_t made = kPiece - s.zip.avail_out;
    s.ahead.resize(old + made);
    s.inflated += made;
    if (s.inflated > s.inflateLimit) {
      FailAt("the records inflate to more than " + std::to_string(s.inflateLimit) +
                 " bytes, more than a session's records in a journal of " +
                 std::to_string(s.file.Size()) + " bytes",
             s.recordsAt + s.inflateLimit);
    }
    if (result == Z_STREAM_END) {
      s.ended = true;
    } else if (result != Z_OK && !(result == Z_BUF_ERROR && s.zip.avail_in == 0)) {
      FailAt(std::string("the records are corrupt (") + (s.zip.msg ? s.zip.msg : "bad data") +
                 ") in the file",
             s.fileAt - s.zip.avail_in);
    }
  }
  return true;
}

void Reader::Rewind(uint64_t offset) {
  if (offset < in_->aheadAt || offset > in_->aheadAt + in_->ahead.size()) {
    Fail("cannot go back to byte " + std::to_string(offset));
  }
  pos_ = offset;
}

Tag Reader::Peek() const {
  if (!Ensure(1)) Fail("the journal is cut short");
  return static_cast<Tag>(in_->ahead[pos_ - in_->aheadAt]);
}

uint8_t Reader::Byte() {
  if (!Ensure(1)) Fail("the journal is cut short");
  return in_->ahead[pos_++ - in_->aheadAt];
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
    FailAt(std::string(what) + " " + std::to_string(v) + " out of range", at);
  }
  return static_cast<int64_t>(v);
}

std::string Reader::Text(size_t limit) {
  const auto size = static_cast<size_t>(Bounded(0, static_cast<int64_t>(limit), "text length"));
  const std::vector<uint8_t> b = Bytes(size);
  return {b.begin(), b.end()};
}

std::vector<uint8_t> Reader::Bytes(size_t size) {
  // Checked before anything is taken for it: a length no file this size can
  // hold is refused, not read towards.
  if (size > MostLeft()) {
    Fail("a length of " + std::to_string(size) + " bytes, more than the journal holds after it");
  }
  if (!Ensure(size)) Fail("the journal is cut short");
  const auto from = in_->ahead.begin() + static_cast<std::ptrdiff_t>(pos_ - in_->aheadAt);
  std::vector<uint8_t> out(from, from + static_cast<std::ptrdiff_t>(size));
  pos_ += size;
  return out;
}

}  // namespace torvane::journal
