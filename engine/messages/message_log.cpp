/*
 * Keeps the log as an array shifted by one on each insert, with a cursor that browses it.
 */
#include "messages/message_log.h"

namespace torvane {

int32_t MessageLog::LogEntry(int pos) const {
  return pos >= 1 && pos <= kMsgLogSize ? MsgLog[pos] : 0;
}

void MessageLog::SetMsgLog(int msgNo) {
  // From the back, so that each entry is copied before it is overwritten.
  for (int i = kMsgLogSize; i >= 2; --i) MsgLog[i] = MsgLog[i - 1];
  MsgLog[1] = msgNo;
}

void MessageLog::ClearMsgLog() {
  for (int32_t& entry : MsgLog) entry = 0;
  LogCursor = 0;
}

void MessageLog::MoveInLog(bool older, bool newer) {
  if (older) {
    LogCursor += 1;
    if (LogCursor > kLogReach) LogCursor = kLogReach;
    // Stepping from 3 onto an empty entry 4 puts the cursor back on 3.
    if (LogEntry(LogCursor) == 0) LogCursor -= 1;
  }
  if (newer) {
    LogCursor -= 1;
    if (LogCursor < 1) LogCursor = 1;
  }
}

}  // namespace torvane
