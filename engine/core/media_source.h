// Where the game's medium may be mounted.
#pragma once

#include <string>

namespace torvane {

class MediaSource {
 public:
  virtual ~MediaSource() = default;
  // The mount table, in the format of /proc/self/mounts.
  virtual std::string MountTable() = 0;
};

}  // namespace torvane
