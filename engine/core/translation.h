// A compiled translation, read as the message file is: its head once when
// the language is chosen, then every page with one open, one seek and one
// read, so a page costs what a page of MSG.dat costs.
#pragma once

#include <filesystem>
#include <string>

#include "core/file_io.h"
#include "core/formats/translation_file.h"

namespace torvane {

class Translation {
 public:
  // Opens `path` and reads its head. A status that is not Ok leaves no
  // translation loaded; a damaged head is Other, with the reason as cause.
  IoStatus Load(const std::filesystem::path& path);
  bool Loaded() const { return loaded_; }
  const TranslationHead& Head() const { return head_; }

  // The translation of page `msgNo`: false when the translation has none
  // (the original page is shown). A file that changed or broke under the
  // engine throws EngineFault, as a damaged page of MSG.dat does.
  bool ReadPage(int msgNo, std::u16string& out) const;

 private:
  std::filesystem::path path_;
  TranslationHead head_;
  bool loaded_ = false;
};

}  // namespace torvane
