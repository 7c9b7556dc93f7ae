// MessageLog: the numbers of the last 20 messages, newest first, of which the
// newest 16 can be paged back to while a message waits.
#pragma once

#include <cstdint>

namespace torvane {

class MessageLog {
 public:
  static constexpr int kMsgLogSize = 20;
  static constexpr int kLogReach = 16;  // browsing reaches the newest 16

  // Puts a message at the front; the oldest falls out.
  void SetMsgLog(int msgNo);
  void ClearMsgLog();
  // The message at 1-based position `pos`, or 0.
  int32_t LogEntry(int pos) const;
  // One step back (older) or forward (newer); never past an empty entry or
  // the reach, never before the newest.
  void MoveInLog(bool older, bool newer);

  int32_t MsgLog[kMsgLogSize + 1] = {};  // [1..20], newest first, 0 empty
  int32_t LogCursor = 1;
  // Set while an older message is shown in place of the current one.
  uint8_t LogView = 0;
};

}  // namespace torvane
