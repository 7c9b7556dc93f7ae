// The message log: the numbers of the last 20 messages, newest first, of
// which the newest 16 can be paged back to while a message waits.
#include "core/form1.h"

namespace torvane {

int32_t TForm1::LogEntry(int pos) const {
  return pos >= 1 && pos <= kMsgLogSize ? MsgLog[pos] : 0;
}

void TForm1::SetMsgLog(int msgNo) {
  for (int i = kMsgLogSize; i >= 2; --i) MsgLog[i] = MsgLog[i - 1];
  MsgLog[1] = msgNo;
}

void TForm1::ClearMsgLog() {
  for (int32_t& entry : MsgLog) entry = 0;
  LogCursor = 0;
}

void TForm1::MoveInLog() {
  if (UpKey) {
    LogCursor += 1;
    if (LogCursor > kLogReach) LogCursor = kLogReach;
    if (LogEntry(LogCursor) == 0) LogCursor -= 1;
  }
  if (DownKey) {
    LogCursor -= 1;
    if (LogCursor < 1) LogCursor = 1;
  }
}

void TForm1::LeaveLogView() {
  LogView = 0;
  CreateMessage(LogEntry(1));
  ClickPending = 0;
  KeyGuard = 10;
  LogCursor = 1;
}

}  // namespace torvane
