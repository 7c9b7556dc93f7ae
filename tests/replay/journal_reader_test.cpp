// A journal is what a player attaches to a bug report: whatever its bytes,
// the file it is or what it inflates to, reading it ends in its records or
// in a JournalError that names the file and the byte, never in a wait, an
// abort or memory in proportion to what the records claim.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

#include "journal/journal.h"
#include "persistence/slot_files.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

using journal::JournalError;
using journal::Reader;
using journal::Tag;
using journal::Writer;

// Writes a journal: `records` adds the records after a small header.
void WriteJournal(const std::filesystem::path& path, const std::function<void(Writer&)>& records,
                  const journal::Header& header = {}) {
  Writer w;
  std::string error;
  ASSERT_TRUE(w.Open(path, header, error)) << error;
  records(w);
  w.Close();
}

// The message of the JournalError reading `path` throws; empty when none.
std::string ReadError(const std::filesystem::path& path) {
  try {
    Reader r(path);
    while (!r.AtEnd()) r.Byte();
  } catch (const JournalError& e) {
    return e.what();
  }
  return "";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(JournalReaderTest, AFileThatIsNoJournalIsRefusedNamingItAndWhy) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.journal");
  ASSERT_EQ(::mkfifo((dir / "pipe.journal").c_str(), 0600), 0);
  WriteText(dir / "text.journal", "hello, world\n");
  WriteJournal(dir / "whole.journal", [](Writer& w) { w.Tagged(Tag::Close); });
  std::vector<uint8_t> bytes = ReadFileBytes(dir / "whole.journal");
  bytes.resize(10);  // inside the header
  WriteFileBytes(dir / "cut.journal", bytes);

  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"folder.journal", "a folder, not a regular file"},
      // Opened without waiting for a writer that never comes.
      {"pipe.journal", "a named pipe, not a regular file"},
      {"missing.journal", "cannot be read"},
      {"text.journal", "not a Torvane journal"},
      {"cut.journal", "the journal is cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = ReadError(dir / c.name);
    EXPECT_TRUE(Contains(error, (dir / c.name).string() + ": ")) << error;
    EXPECT_TRUE(Contains(error, c.why)) << error;
    EXPECT_TRUE(Contains(error, "(at byte ")) << error;
  }
}

TEST(JournalReaderTest, AJournalOfAHeaderAloneReadsToItsEnd) {
  TempDir dir;
  WriteJournal(dir / "empty.journal", [](Writer&) {});
  Reader r(dir / "empty.journal");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(ReadError(dir / "empty.journal"), "");
}

TEST(JournalReaderTest, RecordsReadAsWrittenAcrossFlushesAndPieces) {
  TempDir dir;
  // Enough records for many pieces of inflated bytes, flushed now and then
  // as the recorder does.
  WriteJournal(dir / "long.journal", [](Writer& w) {
    for (uint64_t i = 0; i < 200000; ++i) {
      w.Tagged(Tag::Clock);
      w.Unsigned(i * 37);
      if (i % 1000 == 0) w.Text("page " + std::to_string(i));
      if (i % 5000 == 0) w.Flush();
    }
  });
  Reader r(dir / "long.journal");
  for (uint64_t i = 0; i < 200000; ++i) {
    ASSERT_EQ(r.Take(), Tag::Clock) << i;
    ASSERT_EQ(r.Unsigned(), i * 37) << i;
    if (i % 1000 == 0) {
      ASSERT_EQ(r.Text(64), "page " + std::to_string(i));
    }
  }
  EXPECT_TRUE(r.AtEnd());
}

TEST(JournalReaderTest, ARecordIsReadAgainAfterARewindOverItsTagAndNumbers) {
  TempDir dir;
  WriteJournal(dir / "j.journal", [](Writer& w) {
    for (int i = 0; i < 100000; ++i) {
      w.Tagged(Tag::TimerFired);
      w.Unsigned(static_cast<uint64_t>(i));
    }
  });
  Reader r(dir / "j.journal");
  for (int i = 0; i < 100000; ++i) {
    const uint64_t at = r.Offset();
    ASSERT_EQ(r.Take(), Tag::TimerFired);
    ASSERT_EQ(r.Unsigned(), static_cast<uint64_t>(i));
    r.Rewind(at);
    ASSERT_EQ(r.Take(), Tag::TimerFired);
    ASSERT_EQ(r.Unsigned(), static_cast<uint64_t>(i));
  }
  // Far back is refused, naming where.
  try {
    r.Rewind(0);
    FAIL() << "went back to the start";
  } catch (const JournalError& e) {
    EXPECT_TRUE(Contains(e.what(), "cannot go back to byte 0")) << e.what();
  }
}

TEST(JournalReaderTest, RecordsThatInflateFarBeyondTheFileAreRefusedAtTheLimit) {
  TempDir dir;
  // Zeros pack a thousand to one: 40 MiB of them in a journal of a few tens
  // of kilobytes, far more than any session's records hold.
  WriteJournal(dir / "bomb.journal", [](Writer& w) {
    const std::vector<uint8_t> zeros(1 << 20, 0);
    for (int i = 0; i < 40; ++i) {
      w.Bytes(zeros.data(), zeros.size());
      w.Flush();
    }
  });
  const auto size = std::filesystem::file_size(dir / "bomb.journal");
  ASSERT_LT(size * Reader::kInflateRatio, Reader::kInflateFloor);
  Reader r(dir / "bomb.journal");
  const uint64_t recordsAt = r.Offset();
  try {
    while (!r.AtEnd()) r.Byte();
    FAIL() << "read all the zeros";
  } catch (const JournalError& e) {
    EXPECT_TRUE(Contains(e.what(), (dir / "bomb.journal").string() +
                                       ": the records inflate to "
                                       "more than " +
                                       std::to_string(Reader::kInflateFloor) + " bytes"))
        << e.what();
    EXPECT_EQ(e.Offset, recordsAt + Reader::kInflateFloor);
  }
}

TEST(JournalReaderTest, ALengthBeyondWhatTheJournalHoldsIsRefusedBeforeItIsRead) {
  TempDir dir;
  // A save file's packed bytes said to be 2 MiB long, in a file of a few bytes.
  std::vector<uint8_t> bytes = {'T', 'V', 'J', 'O', 'U', 'R', 'N', '\n'};
  const std::string name = SlotFiles::SlotFileName(1);
  for (const uint8_t b : std::initializer_list<uint8_t>{1, 0, 0, 1, uint8_t(name.size())}) {
    bytes.push_back(b);  // format 1, no build, no data files, one save, its name
  }
  bytes.insert(bytes.end(), name.begin(), name.end());
  for (const uint8_t b : std::initializer_list<uint8_t>{0x80, 0x80, 0x40, 0x80, 0x80, 0x80, 0x01}) {
    bytes.push_back(b);  // 1 MiB unpacked, 2 MiB packed
  }
  WriteFileBytes(dir / "long.journal", bytes);
  const std::string error = ReadError(dir / "long.journal");
  EXPECT_TRUE(Contains(error, "a length of 2097152 bytes, more than the journal holds after it"))
      << error;
  EXPECT_TRUE(Contains(error, "(at byte " + std::to_string(bytes.size()) + ")")) << error;

  // In the records too: a text said to be longer than the rest can inflate to.
  WriteJournal(dir / "text.journal", [](Writer& w) {
    w.Tagged(Tag::Comment);
    w.Unsigned(uint64_t{1} << 40);
  });
  Reader r(dir / "text.journal");
  r.Take();
  try {
    r.Bytes(static_cast<size_t>(r.Unsigned()));
    FAIL() << "a terabyte was read";
  } catch (const JournalError& e) {
    EXPECT_TRUE(Contains(e.what(), "more than the journal holds after it")) << e.what();
  }
}

TEST(JournalReaderTest, CorruptRecordsAreRefusedAtTheirByteOfTheFile) {
  TempDir dir;
  WriteJournal(dir / "j.journal", [](Writer& w) {
    for (int i = 0; i < 1000; ++i) w.Text("line " + std::to_string(i));
  });
  std::vector<uint8_t> bytes = ReadFileBytes(dir / "j.journal");
  const size_t headerEnd = Reader(dir / "j.journal").Offset();
  for (size_t i = headerEnd + 2; i < bytes.size(); ++i) bytes[i] ^= 0x5A;
  WriteFileBytes(dir / "bad.journal", bytes);
  const std::string error = ReadError(dir / "bad.journal");
  EXPECT_TRUE(Contains(error, (dir / "bad.journal").string() + ": the records are corrupt"))
      << error;
}

TEST(JournalWriterTest, ARecordingTargetThatIsNoRegularFileIsRefusedAtOnce) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "read pipe").c_str(), 0600), 0);
  // A pipe someone reads: it would take the journal, and the engine would
  // wait on it whenever the reader does.
  const int reading = ::open((dir / "read pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reading, 0);
  for (const char* name : {"folder", "pipe", "read pipe", "missing/x.journal"}) {
    SCOPED_TRACE(name);
    Writer w;
    std::string error;
    EXPECT_FALSE(w.Open(dir / name, {}, error));
    EXPECT_EQ(error.rfind((dir / name).string() + ": ", 0), 0u) << error;
  }
  ::close(reading);
  // A journal already there is written over.
  WriteText(dir / "old.journal", std::string(100000, 'x'));
  WriteJournal(dir / "old.journal", [](Writer&) {});
  EXPECT_LT(std::filesystem::file_size(dir / "old.journal"), 1000u);
  EXPECT_TRUE(Reader(dir / "old.journal").AtEnd());
}

TEST(JournalSaveFilesTest, TheHeaderHoldsEveryFileASessionMayReadAndNothingElse) {
  TempDir dir;
  const std::vector<std::string> names = {
      SlotFiles::SlotFileName(0), SlotFiles::SlotFileName(7), SlotFiles::SlotFileName(kQuickSlot),
      SlotFiles::PictureFileName(7), SlotFiles::PictureFileName(kQuickSlot)};
  for (size_t i = 0; i < names.size(); ++i) WriteText(dir / names[i], std::string(10 + i, 'a'));
  WriteText(dir / "notes.txt", "not a save");
  // Under a save's name but no file to read: neither waited on nor taken.
  ASSERT_EQ(::mkfifo((dir / SlotFiles::SlotFileName(5)).c_str(), 0600), 0);
  std::filesystem::create_directory(dir / SlotFiles::SlotFileName(6));

  std::vector<std::string> held;
  for (const journal::SaveFile& f : journal::ReadSaveFiles(dir.path())) held.push_back(f.Name);
  std::sort(held.begin(), held.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(held, expected);
  EXPECT_EQ(journal::DigestSaveFiles(dir.path()).size(), names.size());

  // And the header read back holds them byte for byte.
  journal::Header header;
  header.Saves = journal::ReadSaveFiles(dir.path());
  WriteJournal(
      dir / "j.journal", [](Writer&) {}, header);
  const Reader reader(dir / "j.journal");
  EXPECT_EQ(reader.Head().Saves.size(), names.size());
  for (const journal::SaveFile& f : reader.Head().Saves) {
    EXPECT_EQ(f.Bytes, ReadFileBytes(dir / f.Name)) << f.Name;
  }
}

TEST(JournalDigestTest, AFileDigestedInPiecesHasTheDigestOfItsBytes) {
  TempDir dir;
  // Longer than a piece, and not a whole number of words.
  std::vector<uint8_t> bytes((size_t{1} << 20) * 2 + 13);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  WriteFileBytes(dir / kScriptArchiveName, bytes);
  const std::vector<journal::FileDigest> digests = journal::DigestGameData(dir.path());
  ASSERT_FALSE(digests.empty());
  EXPECT_EQ(digests[0].Name, kScriptArchiveName);
  EXPECT_EQ(digests[0].Size, bytes.size());
  EXPECT_EQ(digests[0].Digest, journal::Digest(bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace torvane::testing
