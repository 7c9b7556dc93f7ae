// Reading a page of "MSG.dat" and rendering it: CreateMessage and CreateSelect.
#include "core/errors.h"
#include "core/formats/message_file.h"
#include "messages/message_window.h"
#include "text/ansi_text.h"
#include "text/smooth_text.h"

namespace torvane {

// MsgLineLen and MsgLineCount change only after every check and the read have succeeded, so a
// throw leaves the previous page's counts in place.
std::vector<std::string> MessageWindow::ReadMsgPage(int msgNo) {
  MsgFont.Name = "ＭＳ ゴシック";
  MsgFont.Height = layout::kCell;
  const auto fault = [this, msgNo](const char* reason) {
    return EngineFault("Message Read Error No." + std::to_string(msgNo) + ": " + reason,
                       files_.Path(kMessageFileName).string() + ": " + reason);
  };
  if (msgNo < 1 || msgNo > kMaxMessageNo) throw fault(MessageStatusText(MessageStatus::BadNumber));

  // The text area is not cached: every page opens the file again.
  DataFile file(files_.Path(kMessageFileName));
  if (!file.ok()) throw EngineFault(file.Status().Text(), file.Status().Detail());

  MsgIndexEntry entry = GetMessageEntry(files_.MsgIndex, msgNo);
  const MessageStatus status = CheckMessageEntry(files_.MsgIndex, msgNo, file.Size());
  if (status == MessageStatus::NoMessage) {
    entry.LineCount = 0;  // never written: an empty page, as the file says
  } else if (status != MessageStatus::Ok) {
    throw fault(MessageStatusText(status));
  }

  // Holds kMaxPageLines blocks; LineCount must not exceed that by the time the read below fills
  // it.
  uint8_t blocks[kMaxPageLines * kMsgBlockSize];
  const size_t bytes = static_cast<size_t>(entry.LineCount) * kMsgBlockSize;
  if (bytes > 0) {
    // FirstBlock counts from 1: block 1 starts right after the index, block 3 two blocks further
    // on. The product is formed in 64 bits.
    const int64_t at = static_cast<int64_t>(kMsgIndexBytes) +
                       static_cast<int64_t>(entry.FirstBlock - 1) * kMsgBlockSize;
    const IoStatus read = file.ReadAt(at, blocks, bytes);
    if (!read.ok()) throw EngineFault(read.Text(), read.Detail());
  }

  // A page shorter than the last one must not keep the old lengths of the lines it lacks.
  for (int32_t& len : MsgLineLen) len = 0;
  MsgLineCount = entry.LineCount;
  std::vector<std::string> lines;
  for (int i = 1; i <= entry.LineCount; ++i) {
    const std::u16string line = DecodeMessageLine(blocks + (i - 1) * kMsgBlockSize);
    // Counted in UTF-16 units, before the conversion to CP932 where a character can take two
    // bytes: DispMessage reveals one cell per unit.
    MsgLineLen[i] = static_cast<int32_t>(line.size());
    lines.push_back(ToAnsi(line));
  }
  return lines;
}

void MessageWindow::CreateMessage(int msgNo) {
  // Asked before SetKidoku marks this message; the other way round, the answer could come from the
  // mark just made.
  if (run_.ReadSkipMode) run_.SkipActive = records_.CheckKidoku(msgNo) ? 1 : 0;
  SetKidoku(records_.SystemState, msgNo);
  // Unseen, the page is read (its lines count and may fault) but not drawn.
  if (!s_.Drawn) {
    if (msgNo != 0) ReadMsgPage(msgNo);
    return;
  }
  // Both surfaces start again from the empty window, which wipes the previous page; for message 0
  // that is the whole result.
  CopyRect(s_.MsgBmp, 0, 0, s_.MsgBaseBmp, layout::kMsgStrip);
  CopyRect(s_.FloatMsgBmp, 0, 0, s_.MsgWinBmp, layout::kMsgStrip);
  if (msgNo == 0) return;
  const std::vector<std::string> lines = ReadMsgPage(msgNo);
  // The colour is fixed while rendering, so LogView has to be set or cleared before this method is
  // called.
  MsgFont.Color = log_.LogView ? kTextSilver : kTextWhite;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int top = layout::LineTop(static_cast<int>(i) + 1);
    DrawSmoothText(s_.MsgBmp, layout::kTextLeft, top, lines[i], MsgFont);
    DrawSmoothText(s_.FloatMsgBmp, layout::kTextLeft, top, lines[i], MsgFont);
  }
}

// Draws the same rows at the same places on two pairs of surfaces, gray and lime, so that a row of
// one fits exactly over that row of the other. Unlike CreateMessage, it touches neither the skip
// state nor the read marks.
void MessageWindow::CreateSelect(int msgNo) {
  if (!s_.Drawn) {
    if (msgNo != 0) ReadMsgPage(msgNo);
    return;
  }
  CopyRect(s_.MsgBmp, 0, 0, s_.MsgBaseBmp, layout::kMsgStrip);
  CopyRect(s_.SelectHiBmp, 0, 0, s_.MsgBaseBmp, layout::kMsgStrip);
  CopyRect(s_.FloatMsgBmp, 0, 0, s_.MsgWinBmp, layout::kMsgStrip);
  CopyRect(s_.FloatSelectHiBmp, 0, 0, s_.MsgWinBmp, layout::kMsgStrip);
  if (msgNo == 0) return;
  const std::vector<std::string> lines = ReadMsgPage(msgNo);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int top = layout::LineTop(static_cast<int>(i) + 1);
    // MsgFont is shared by both passes, so its colour is set again for each row.
    MsgFont.Color = kTextGray;
    DrawSmoothText(s_.MsgBmp, layout::kTextLeft, top, lines[i], MsgFont);
    DrawSmoothText(s_.FloatMsgBmp, layout::kTextLeft, top, lines[i], MsgFont);
    MsgFont.Color = kTextLime;
    DrawSmoothText(s_.SelectHiBmp, layout::kTextLeft, top, lines[i], MsgFont);
    DrawSmoothText(s_.FloatSelectHiBmp, layout::kTextLeft, top, lines[i], MsgFont);
  }
}

}  // namespace torvane
