#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace torvane::testing {

// A fresh directory under the system's temporary directory, removed again
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// Writes `text` as it is, making the file's directories first.
void WriteText(const std::filesystem::path& path, const std::string& text);

}  // namespace torvane::testing

namespace torvane::testing {

// The smallest data set the engine starts from: the three archive files with
// empty indexes, but for script 1 holding only an end instruction.
void WriteEmptyGame(const std::filesystem::path& dir);

}  // namespace torvane::testing
