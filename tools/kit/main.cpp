// torvane-kit: build, dump and check the data files of a game.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "check.h"
#include "dump.h"
#include "project.h"

namespace {

int Usage() {
  std::cerr << "usage: torvane-kit build PROJECT_DIR -o GAME_DIR\n"
               "       torvane-kit dump FILE|GAME_DIR [-o PROJECT_DIR]\n"
               "       torvane-kit check GAME_DIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace torvane::kit;
  if (argc < 3) return Usage();
  const std::string cmd = argv[1];
  const std::filesystem::path input = argv[2];
  std::filesystem::path output;
  if (argc == 5 && std::strcmp(argv[3], "-o") == 0) {
    output = argv[4];
  } else if (argc != 3) {
    return Usage();
  }

  if (cmd == "build") {
    if (output.empty()) return Usage();
    const auto errors = BuildGame(input, output);
    for (const auto& e : errors) std::cerr << e.Text() << "\n";
    return errors.empty() ? 0 : 1;
  }
  if (cmd == "dump") {
    std::string error;
    const bool ok =
        output.empty() ? DumpFile(input, std::cout, error) : DumpToProject(input, output, error);
    if (!ok) std::cerr << "torvane-kit: " << error << "\n";
    return ok ? 0 : 1;
  }
  if (cmd == "check") {
    if (!output.empty()) return Usage();
    if (!std::filesystem::is_directory(input)) {
      std::cerr << "torvane-kit: " << input.string() << ": not a directory\n";
      return 1;
    }
    const auto findings = CheckGame(input);
    for (const auto& f : findings) std::cout << f.Text() << "\n";
    if (findings.empty()) std::cout << input.string() << ": no faults found\n";
    return findings.empty() ? 0 : 1;
  }
  return Usage();
}
