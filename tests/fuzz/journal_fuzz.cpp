// Any bytes as a journal: the header, then every record taken as the replay
// takes it: a door call's head (tag, depth, pump point) and then its event
// read through the same description the replay uses.
// Whatever the bytes, the reader ends in records or in a JournalError; the
// seeds are the demo game's three endings as recorded in the real engine.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "journal/event_codec.h"
#include "journal/journal.h"

using namespace torvane::journal;

namespace {

// How many numbers follow each port's answer; the save comment and the end
// of the session carry texts as well.
int Numbers(Tag tag) {
  switch (tag) {
    case Tag::Cursor:
      return 3;
    case Tag::Visible:
    case Tag::Result:
    case Tag::Point:
      return 2;
    default:
      return 1;
  }
}

void ReadAll(const std::string& path) {
  Reader r(path);
  while (!r.AtEnd()) {
    const Tag tag = r.Take();
    if (IsDoorCall(tag)) {
      r.Bounded(0, 64, "depth");
      if (r.Head().Format >= 2)
        r.Bounded(0, static_cast<int64_t>(torvane::kLastOf<torvane::PumpPoint>), "pump point");
      if (tag != Tag::CloseRequested) ReadEvent(r, tag);
      continue;
    }
    if (tag == Tag::End) {
      for (int64_t n = r.Bounded(0, 64, "save file count"); n > 0; --n) {
        r.Text(64);
        r.Unsigned();
        r.Unsigned();
      }
      return;
    }
    for (int i = Numbers(tag); i > 0; --i) r.Signed();
    if (tag == Tag::Comment) r.Text(4096);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader opens a path: the bytes go into a file in memory.
  static const int fd = ::memfd_create("journal", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return 0;
    done += static_cast<size_t>(n);
  }
  try {
    ReadAll(path);
  } catch (const JournalError&) {
  }
  return 0;
}
