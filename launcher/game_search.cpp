#include "launcher/game_search.h"

#include <system_error>

namespace torvane::launcher {

namespace {

bool HoldsEngine(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dir / kEngineName, ec);
}

}  // namespace

char ModeLetter(std::optional<std::string_view> firstParameter) {
  if (!firstParameter) return 'N';
  if (firstParameter->size() < 2) return '\0';
  const char c = (*firstParameter)[1];
  // Only ASCII letters change case: a byte of a multi-byte character stays
  // what it is and never reads as N.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

GameSearch FindGame(const std::filesystem::path& currentDir, const std::string& installPath) {
  return FindGame(currentDir, std::vector<std::string>{installPath});
}

GameSearch FindGame(const std::filesystem::path& currentDir,
                    const std::vector<std::string>& installPaths) {
  for (const std::string& installPath : installPaths) {
    // An empty path names no directory; as a path it would be the current one.
    if (!installPath.empty() && HoldsEngine(installPath)) return {true, installPath};
  }
  if (HoldsEngine(currentDir)) return {true, currentDir};
  return {};
}

std::filesystem::path SettingsBesideInstall(const std::filesystem::path& startProgram) {
  return (startProgram.parent_path().parent_path() / "etc" / "xdg" / "QUELLAN" / "Torvane.conf")
      .lexically_normal();
}

}  // namespace torvane::launcher
