// Reading a page of "MSG.dat" and rendering it: CreateMessage and CreateSelect.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/form1.h"
#include "core/formats/message_file.h"
#include "text/ansi_text.h"
#include "text/smooth_text.h"

namespace torvane {
namespace {

constexpr Rect kStrip{0, 0, kScreenWidth, kMsgWinHeight};
constexpr int kTextLeft = 32;

int LineTop(int line) {
  // Lines are 25 pixels apart and start at 10. CellRect and ChoiceRow use the same formula, so all
  // three have to change together.
  return 25 * line - 15;
}

}  // namespace

std::vector<std::string> TForm1::ReadMsgPage(int msgNo) {
  MsgFont.Name = "ＭＳ ゴシック";
  MsgFont.Height = 24;
  // Only builds the exception; the callers throw it.
  const auto fault = [msgNo](const char* reason) {
    return EngineFault("Message Read Error No." + std::to_string(msgNo) + ": " + reason);
  };
  if (msgNo < 1 || msgNo > kMaxMessageNo) throw fault(MessageStatusText(MessageStatus::BadNumber));

  // The text area is not cached: every page opens the file again.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(DataPath("MSG.dat").c_str(), "rb"),
                                             &std::fclose);
  if (!file) throw EngineFault(IoStatus::FromErrno(errno).Text());
  struct stat st;
  if (::fstat(fileno(file.get()), &st) != 0) throw EngineFault(IoStatus::FromErrno(errno).Text());

  MsgIndexEntry entry = GetMessageEntry(MsgIndex, msgNo);
  // The entry is checked against the size of the file as it is now, before its block numbers are
  // used for seeking.
  const MessageStatus status =
      CheckMessageEntry(MsgIndex, msgNo, static_cast<uint64_t>(st.st_size));
  if (status == MessageStatus::NoMessage) {
    entry.LineCount = 0;  // never written: an empty page, as the file says
  } else if (status != MessageStatus::Ok) {
    throw fault(MessageStatusText(status));
  }

  // Holds one full page, so LineCount must not exceed kMaxPageLines by the time of the read.
  uint8_t blocks[kMaxPageLines * kMsgBlockSize];
  const size_t bytes = static_cast<size_t>(entry.LineCount) * kMsgBlockSize;
  if (bytes > 0) {
    // Blocks count from 1 and follow the index: block 1 lies at kMsgIndexBytes, block 3 two block
    // sizes further.
    const long at = static_cast<long>(kMsgIndexBytes + (entry.FirstBlock - 1) * kMsgBlockSize);
    if (std::fseek(file.get(), at, SEEK_SET) != 0) {
      throw EngineFault(IoStatus::FromErrno(errno).Text());
    }
    if (std::fread(blocks, 1, bytes, file.get()) != bytes) {
      throw EngineFault(IoStatus{IoStatus::ReadPastEnd}.Text());
    }
  }
  file.reset();

  // The read has succeeded by now; a failure above leaves the previous page's lengths and count in
  // place. Clearing them all keeps a shorter page from inheriting old lengths.
  for (int32_t& len : MsgLineLen) len = 0;
  MsgLineCount = entry.LineCount;
  std::vector<std::string> lines;
  for (int i = 1; i <= entry.LineCount; ++i) {
    const std::u16string line = DecodeMessageLine(blocks + (i - 1) * kMsgBlockSize);
    // Taken before ToAnsi, because the reveal counts characters: ten kanji are 10 here but 20
    // bytes in CP932.
    MsgLineLen[i] = static_cast<int32_t>(line.size());
    lines.push_back(ToAnsi(line));
  }
  return lines;
}

void TForm1::CreateMessage(int msgNo) {
  // Asked before SetKidoku is called for the same number, so that this showing does not influence
  // its own skip decision.
  if (ReadSkipMode) SkipActive = CheckKidoku(msgNo) ? 1 : 0;
  SetKidoku(SystemState, msgNo);
  CopyRect(MsgBmp, 0, 0, MsgBaseBmp, kStrip);
  CopyRect(FloatMsgBmp, 0, 0, MsgWinBmp, kStrip);
  // Message 0 is a blank window; ReadMsgPage would refuse the number.
  if (msgNo == 0) return;
  const std::vector<std::string> lines = ReadMsgPage(msgNo);
  MsgFont.Color = LogView ? kTextSilver : kTextWhite;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int top = LineTop(static_cast<int>(i) + 1);
    DrawSmoothText(MsgBmp, kTextLeft, top, lines[i], MsgFont);
    DrawSmoothText(FloatMsgBmp, kTextLeft, top, lines[i], MsgFont);
  }
}

// Renders the list twice for each window style, gray and lime, at equal positions. WaitSelect then
// highlights a row by copying its band from the lime surface, with no text drawn while the mouse
// moves.
void TForm1::CreateSelect(int msgNo) {
  CopyRect(MsgBmp, 0, 0, MsgBaseBmp, kStrip);
  CopyRect(SelectHiBmp, 0, 0, MsgBaseBmp, kStrip);
  CopyRect(FloatMsgBmp, 0, 0, MsgWinBmp, kStrip);
  CopyRect(FloatSelectHiBmp, 0, 0, MsgWinBmp, kStrip);
  if (msgNo == 0) return;
  const std::vector<std::string> lines = ReadMsgPage(msgNo);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int top = LineTop(static_cast<int>(i) + 1);
    // MsgFont is shared and the lime pass below changes it, so the colour is set again for each
    // line.
    MsgFont.Color = kTextGray;
    DrawSmoothText(MsgBmp, kTextLeft, top, lines[i], MsgFont);
    DrawSmoothText(FloatMsgBmp, kTextLeft, top, lines[i], MsgFont);
    MsgFont.Color = kTextLime;
    DrawSmoothText(SelectHiBmp, kTextLeft, top, lines[i], MsgFont);
    DrawSmoothText(FloatSelectHiBmp, kTextLeft, top, lines[i], MsgFont);
  }
}

}  // namespace torvane
