#include "core/media_root.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace torvane {

namespace {

// The mount table escapes blanks and a few other bytes as \ooo.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string oct = field.substr(i + 1, 3);
      if (oct.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(oct, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

std::filesystem::path FindMediaRoot(
    const std::string& mounts,
    const std::function<bool(const std::filesystem::path&)>& fileExists) {
  // Optical media in mount-point order, as drive letters were searched A to Z.
  std::vector<std::string> roots;
  std::istringstream in(mounts);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint, type;
    if (!(fields >> device >> mountPoint >> type)) continue;
    if (type == "iso9660" || type == "udf") roots.push_back(UnescapeMountField(mountPoint));
  }
  std::sort(roots.begin(), roots.end());
  for (const std::string& r : roots) {
    std::filesystem::path root = r;
    if (fileExists(root / "Start.exe") || fileExists(root / "Start")) return root;
  }
  return {};
}

}  // namespace torvane
