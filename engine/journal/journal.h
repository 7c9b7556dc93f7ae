// The journal of a session: everything the machine told the engine, in the
// order the engine heard it, so that the session can be played again exactly.
//
// A journal is a header (the format, the build that wrote it, a digest of
// every data file and the save files as they were at the start) and then one
// stream of records, deflated (zlib) and flushed in whole records, so that a
// journal cut off by a crash still reads up to its last flush. A record is a tag byte and its
// fields as variable-length integers. Two kinds:
//   - a door call (Created, TimerFired, MouseDown, ...): one per call of
//     WindowEvents, with the depth of door calls it arrived inside (0 at the
//     top, 1 inside a tick's ProcessMessages, ...), so a replay runs it at the
//     same place relative to the ports the engine called;
//   - an answer of a port (a clock reading, the held keys, a dialog's answer,
//     the frames the sound card took), written when the engine asked.
// Answers that describe a state (the held keys, the pointer, whether a window
// shows) are written only when they change.
//
// A door call is an event (core/events.h): its tag below, and its fields
// described once in event_codec.h, where both the writer and the reader take
// them from. From format 2 on a door call also names the pump point it was
// taken at.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvane::journal {

// Bumped whenever a tag changes meaning or a field is added to a record.
// Format 2: door calls name their pump point; the settings dialog's and the
// developer's window's controls are door calls (SettingChanged,
// DebugAction), no longer the dialog's answer (Settings).
constexpr uint32_t kFormatVersion = 2;
// The oldest format this engine still plays.
constexpr uint32_t kOldestFormat = 1;

enum class Tag : uint8_t {
  // ---- door calls: depth, the pump point (format 2), then the call's fields
  Created = 1,       // window
  Paint,             // window
  CloseRequested,    // (a Result of Port::CloseRequested follows the call's records)
  Close,             //
  MouseDown,         // window, button, x, y
  Wheel,             // window, delta
  KeyPressed,        // window, key
  MenuOpening,       // menu
  SlotListOpening,   // list
  MenuPicked,        // item
  SlotPicked,        // list, slot
  TimerFired,        // timer
  PadChanged,        // button, down
  DataFilesChanged,  //
  SettingChanged,    // control, value
  DebugAction,       // button, the variable's number and value as typed
  LastDoorCall = 63,
  // ---- answers of the ports
  Clock = 64,  // the tick count, as the difference from the last reading
  Keys,        // the held keys as a bit set (state)
  Cursor,      // window, x, y (state)
  Visible,     // window, shown (state)
  Result,      // port, value: a yes/no or number a port returned
  Point,       // x, y: a point a port returned
  Query,       // the close question's answer
  Comment,     // the save comment dialog's answer and its text
  Mounts,      // the mount table
  Audio,       // frames the sound card took since the last pump
  Windows,     // the list of our windows on the screen
  Settings,    // format 1 only: the settings dialog as the player left it:
               // effects, speed, wait, the three volumes, and whether "戻る"
               // closed it
  End = 127,   // the session ended: the save files as the close left them
};

// The ports whose single answer is written as a Result.
enum class Port : uint8_t {
  CloseRequested,
  TestFullScreen,
  SetWindowShape,
  MoveWindow,
  OpenAudio,
  Attached,  // a number: the menu a right click would open
};

const char* TagName(Tag tag);
inline bool IsDoorCall(Tag tag) {
  return static_cast<uint8_t>(tag) >= 1 && tag <= Tag::LastDoorCall;
}
inline bool IsState(Tag tag) {
  return tag == Tag::Keys || tag == Tag::Cursor || tag == Tag::Visible;
}

// A bad journal: what is wrong and at which byte.
class JournalError : public std::runtime_error {
 public:
  JournalError(const std::string& what, uint64_t offset)
      : std::runtime_error(what + " (at byte " + std::to_string(offset) + ")"), Offset(offset) {}
  uint64_t Offset;
};

struct FileDigest {
  std::string Name;
  uint64_t Size = 0;
  uint64_t Digest = 0;
  bool operator==(const FileDigest&) const = default;
};

struct SaveFile {
  std::string Name;
  std::vector<uint8_t> Bytes;
};

struct Header {
  uint32_t Format = kFormatVersion;
  std::string Build;
  std::vector<FileDigest> Data;
  std::vector<SaveFile> Saves;
};

// A 64-bit digest of bytes; equal bytes, equal digest, on every machine.
uint64_t Digest(const uint8_t* data, size_t size);
std::string DigestText(uint64_t digest);
// The engine build that writes journals, fixed when it was configured.
const char* BuildId();

// The game's data files by digest: the four archives and a listing of the
// sound folders (names and sizes), so a journal is only replayed on the same
// game.
std::vector<FileDigest> DigestGameData(const std::filesystem::path& gameDir);
// The save files the engine keeps beside the data, as they are now.
std::vector<SaveFile> ReadSaveFiles(const std::filesystem::path& dir);
std::vector<FileDigest> DigestSaveFiles(const std::filesystem::path& dir);
// One line per data file whose digest differs from the journal's; empty when
// the game is the one recorded.
std::vector<std::string> CompareData(const std::vector<FileDigest>& recorded,
                                     const std::vector<FileDigest>& now);

// Writes the record stream; buffered, written out by Flush and at the end.
class Writer {
 public:
  Writer() = default;
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // False and `error` when the file cannot be made.
  bool Open(const std::filesystem::path& path, const Header& header, std::string& error);
  bool IsOpen() const { return fd_ >= 0; }
  void Byte(uint8_t b) { buffer_.push_back(b); }
  void Tagged(Tag tag) { Byte(static_cast<uint8_t>(tag)); }
  void Unsigned(uint64_t v);
  void Signed(int64_t v) {
    Unsigned((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
  }
  void Bytes(const void* data, size_t size);
  void Text(const std::string& s) {
    Unsigned(s.size());
    Bytes(s.data(), s.size());
  }
  size_t Buffered() const { return buffer_.size(); }
  void Flush();
  // Writes what is buffered and closes the file; nothing is written after.
  void Close();

 private:
  // Deflates what is buffered with `mode` and writes it out.
  void Deflate(int mode);
  void WriteOut(const uint8_t* data, size_t size);

  int fd_ = -1;
  bool deflating_ = false;
  z_stream zip_{};
  std::vector<uint8_t> buffer_, packed_;
};

// Reads a journal as a stream: the header from the file, then the records
// inflated a piece at a time as they are taken, so that memory stays small
// whatever the records inflate to. Every length is checked against the bytes
// the journal can still give before anything is taken for it, and the records
// may inflate to at most kInflateRatio times the file's size (plus a floor for
// small files): a session's records never pack that tightly. Every refusal is
// a JournalError naming the file and the byte.
class Reader {
 public:
  // Opens the journal as the data files are opened (a regular file only,
  // never waiting on a pipe or device) and reads its header; throws JournalError.
  // Offsets count the header's bytes and then the records' inflated bytes.
  explicit Reader(const std::filesystem::path& path);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  static constexpr uint64_t kInflateRatio = 256;
  static constexpr uint64_t kInflateFloor = uint64_t{16} << 20;
  // How far back Rewind reaches: a record's tag and the numbers after it.
  static constexpr uint64_t kRewindBytes = 64;

  const Header& Head() const { return header_; }
  bool AtEnd() const { return !Ensure(1); }
  uint64_t Offset() const { return pos_; }
  // Goes back to `offset`, at most kRewindBytes before the furthest byte taken.
  void Rewind(uint64_t offset);
  Tag Peek() const;
  uint8_t Byte();
  Tag Take() { return static_cast<Tag>(Byte()); }
  uint64_t Unsigned();
  int64_t Signed() {
    const uint64_t v = Unsigned();
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
  }
  // A number that must lie in [lo, hi].
  int64_t Bounded(int64_t lo, int64_t hi, const char* what);
  std::string Text(size_t limit);
  std::vector<uint8_t> Bytes(size_t size);
  [[noreturn]] void Fail(const std::string& what) const { FailAt(what, pos_); }

 private:
  [[noreturn]] void FailAt(const std::string& what, uint64_t offset) const;
  // Whether `size` bytes from the current offset can be had, reading and
  // inflating what is needed; false at the journal's end.
  bool Ensure(size_t size) const;
  // At most how many more bytes the journal can give from the current offset.
  uint64_t MostLeft() const;
  void ReadHeader();
  void StartRecords();

  struct Stream;
  std::unique_ptr<Stream> in_;
  std::string name_;
  uint64_t pos_ = 0;
  Header header_;
};

}  // namespace torvane::journal
