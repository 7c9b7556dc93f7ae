#include "core/save_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/file_io.h"
#include "core/game_files.h"

namespace torvane {

namespace {

// Longest folder name made whole; longer paths are cut and end in a hash.
constexpr size_t kMaxNameLength = 200;

bool SafeNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

// The path without its leading slash, each slash a '-', every byte that is
// not a letter, digit, '_' or '.' as %XX (a '-' of the path too), so that two
// folders never get one name: "/opt/my-game" is "opt-my%2Dgame".
std::string FolderName(const std::filesystem::path& programDir) {
  const std::string full = programDir.lexically_normal().string();
  std::string name;
  for (size_t i = 0; i < full.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(full[i]);
    if (c == '/') {
      if (i > 0 && i + 1 < full.size()) name += '-';
    } else if (SafeNameByte(c)) {
      name += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      name += escaped;
    }
  }
  if (name.empty() || name == "." || name == "..") name = "%2F" + name;
  if (name.size() <= kMaxNameLength) return name;
  // '~' is always escaped above, so a cut name never equals a whole one.
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : full) hash = (hash ^ c) * 1099511628211ull;
  char tail[20];
  std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
  return name.substr(0, kMaxNameLength) + tail;
}

}  // namespace

const SaveDirProbe& SystemSaveDirProbe() {
  static const SaveDirProbe probe{
      [](const std::filesystem::path& dir) { return ::access(dir.c_str(), W_OK | X_OK) == 0; },
      [](const std::filesystem::path& file) { return ::access(file.c_str(), W_OK) == 0; },
      [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
      },
      [] {
        const passwd* pw = ::getpwuid(::getuid());
        return std::string(pw && pw->pw_dir ? pw->pw_dir : "");
      }};
  return probe;
}

std::filesystem::path UserSaveDir(const std::filesystem::path& programDir,
                                  const SaveDirProbe& probe) {
  // A relative XDG_DATA_HOME is no base folder at all and is ignored.
  std::filesystem::path base = probe.Env("XDG_DATA_HOME");
  if (!base.is_absolute()) {
    std::filesystem::path home = probe.Env("HOME");
    if (!home.is_absolute()) home = probe.HomeFallback();
    base = home / ".local" / "share";
  }
  return base / "torvane" / FolderName(programDir);
}

std::filesystem::path ChooseSaveDir(const std::filesystem::path& programDir,
                                    const SaveDirProbe& probe) {
  if (probe.CanCreateIn(programDir)) return programDir;
  const std::filesystem::path systemFile = ResolveGamePath(programDir, kSystemFileName);
  if (FileExists(systemFile) && probe.CanWrite(systemFile)) return programDir;
  return UserSaveDir(programDir, probe);
}

void MakeSaveDir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return;
  if (dir.has_parent_path() && dir.parent_path() != dir) MakeSaveDir(dir.parent_path());
  ::mkdir(dir.c_str(), 0700);
}

}  // namespace torvane
