// ReadScript and GetLabelAddr: one script at a time in ScriptBuffer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/form1.h"
#include "core/formats/script_archive.h"

namespace torvane {

namespace {

// Closes the descriptor on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};


constexpr int16_t kLabelOp = 0x7E01;

uint64_t LabelKey(int32_t c, int32_t d) {
  return static_cast<uint64_t>(static_cast<uint32_t>(c)) << 32 | static_cast<uint32_t>(d);
}

}  // namespace

TForm1::ScriptLoad TForm1::ReadScript(int n) {
  Fd file{::open(DataPath("SCR.ifx").c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    ReportIo(IoStatus::FromErrno(errno));
    return ScriptLoad::IoFailed;
  }
  struct stat st;
  if (::fstat(file.fd, &st) != 0) {
    ReportIo(IoStatus::FromErrno(errno));
    return ScriptLoad::IoFailed;
  }
  if (S_ISDIR(st.st_mode)) {
    ReportIo(IoStatus::FromErrno(EISDIR));
    return ScriptLoad::IoFailed;
  }

  // The index is the one read at start-up; the entry is checked against the
  // file as it is now, so a bad entry can never reach past the buffer.
  const ScriptEntry entry = CheckScriptEntry(ScrIndex, n, static_cast<uint64_t>(st.st_size));
  if (entry.Status != ScriptEntryStatus::Ok) {
    host.ShowError("Script Read Error No." + std::to_string(n));
    return ScriptLoad::Rejected;
  }

  // Read whole before copying: a failed read leaves the old script intact.
  std::vector<uint8_t> body(static_cast<size_t>(entry.Size));
  if (!ReportIo(ReadExactAt(file.fd, body.data(), body.size(), entry.Offset))) {
    return ScriptLoad::IoFailed;
  }
  if (!body.empty()) std::memcpy(ScriptBuffer.data(), body.data(), body.size());
  CurScript() = n;

  // The whole buffer, stale records included; the first of equal names wins.
  LabelIndex.clear();
  for (int32_t i = 0; i < kMaxScriptRecords; ++i) {
    const ScriptInstr& r = ScriptBuffer[i];
    if (r.Op == kLabelOp) LabelIndex.try_emplace(LabelKey(r.C, r.D), i);
  }
  return ScriptLoad::Loaded;
}

int32_t TForm1::GetLabelAddr(int32_t c, int32_t d) const {
  const auto it = LabelIndex.find(LabelKey(c, d));
  return it == LabelIndex.end() ? 0 : it->second;
}

}  // namespace torvane
