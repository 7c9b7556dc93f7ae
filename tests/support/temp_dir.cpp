/*
 * Gives a test its own directory on disk, reads and writes whole files in it, and fills it with a
 * minimal game data set. The set is built through the byte writer, which creates missing parent
 * directories, so a test can name nested paths directly.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/formats/opcodes.h"
#include "core/formats/script_archive.h"

namespace torvane::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "torvane-test-XXXXXX").string();
  // mkdtemp replaces the X's in `pattern` itself, so the real name exists only after this call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code form reports a failed removal without throwing, as an exception leaving a
  // destructor would end the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace torvane::testing

namespace torvane::testing {

void WriteEmptyGame(const std::filesystem::path& dir) {
  WriteFileBytes(dir / "GRP.ifx", std::vector<uint8_t>(65536));
  // Script 1 is loaded at start-up; here it only ends.
  WriteFileBytes(dir / "SCR.ifx",
                 WriteScriptArchive({{1, {ScriptInstr{op::kEnd, 0, 0, 0, 0, 0}}}}));
  WriteFileBytes(dir / "MSG.dat", std::vector<uint8_t>(800000));
}

}  // namespace torvane::testing
