// Finds what would break a game directory before the engine meets it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace torvane::kit {

// One fault: the file it lies in, what is numbered ("script", "graphic",
// "message", "voice"; empty for the file as a whole), the number, the reason.
struct Finding {
  std::string File;
  std::string What;
  int Number = 0;
  std::string Reason;
  std::string Text() const;
};

std::vector<Finding> CheckGame(const std::filesystem::path& gameDir);

// The characters of `text` that Shift-JIS (CP932) cannot show.
std::u16string UnshowableInShiftJis(const std::u16string& text);

}  // namespace torvane::kit
