// The core's file write calls replaced for one test: failures, short writes
// and kills at any chosen call.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/file_io.h"

namespace torvane::testing {

// Which of FileWriteCalls a call went through.
enum class WriteCall { MakeTemp, Write, Sync, Truncate, Rename };
std::string WriteCallName(WriteCall call);

// The exit code of a child that KillAt ended.
constexpr int kKilledExit = 77;

// Write calls for WriteBlock and FinishInterruptedWrite that go to the
// system's unless a fault chosen below applies. Every call is recorded in
// `Seen`; the faults apply by a call's number among all calls, from 0.
class WriteFaults {
 public:
  WriteFaults();
  WriteFaults(const WriteFaults&) = delete;
  WriteFaults& operator=(const WriteFaults&) = delete;

  struct Call {
    WriteCall Kind;
    size_t Size = 0;  // for a write
  };
  std::vector<Call> Seen;

  // The calls to hand to the writer; they refer to this object.
  const FileWriteCalls& Calls() const { return calls_; }

  // No temporary file can be made: every MakeTemp fails with `err`.
  void NoTempFiles(int err = EROFS) { tempError_ = err; }
  // Call number `index` fails with `err`; a write of more than one byte
  // writes its first half before it fails.
  void FailAt(int index, int err) { failAt_ = index, failError_ = err; }
  // Call number `index` ends the process with kKilledExit, as a kill would:
  // a write that spans more than one page is cut after its first page, any
  // other call does not run.
  void KillAt(int index) { killAt_ = index; }

 private:
  // Whether call `kind` may run; false with errno set when it fails.
  bool Allow(WriteCall kind, int fd = -1, const void* data = nullptr, size_t size = 0,
             off_t offset = 0);

  FileWriteCalls calls_;
  int tempError_ = 0, failAt_ = -1, failError_ = 0, killAt_ = -1;
};

}  // namespace torvane::testing
