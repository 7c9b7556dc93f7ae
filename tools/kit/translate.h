// torvane-kit translate: PO templates of a game's pages, merged translations,
// the check that lays every translated page out as the engine will, and the
// compiled translation files a build writes beside the game.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "assembler.h"
#include "core/formats/translation_file.h"
#include "project.h"

namespace torvane::kit {

// A game's original pages: each page's lines, which pages are choice lists,
// and, for a project, where each comes from.
struct OriginalPages {
  std::map<int, std::vector<std::u16string>> Pages;
  std::set<int> Choices;
  std::map<int, PageOrigin> Origins;
  // More lines for a page's extracted comments (the paths that reach it).
  std::map<int, std::vector<std::string>> Notes;
};

// The pages of MSG.dat, with the choice lists SCR.ifx names.
bool PagesFromData(std::span<const uint8_t> msg, std::span<const uint8_t> scr, OriginalPages& out,
                   std::string& error);
// The pages of a project (compiled in memory) or of a game directory.
bool LoadOriginalPages(const std::filesystem::path& projectOrGame, OriginalPages& out,
                       std::string& error);

// Writes the template: one entry per page, its message number as context, the
// original lines joined by line ends as msgid.
bool WriteTemplate(const OriginalPages& pages, const std::filesystem::path& pot,
                   std::string& error);

// Merges `pot` into `po` in place with msgmerge: changed originals are marked
// fuzzy, gone ones obsolete.
bool UpdateTranslation(const std::filesystem::path& po, const std::filesystem::path& pot,
                       std::string& error);

// One thing check says about an entry: "LANG.po:LINE: message N: …".
struct TranslationFinding {
  std::string File;
  int Line = 0;
  int MsgNo = 0;
  bool Warning = false;
  std::string Message;
  std::string Text() const;
};

// Lays every entry of `po` out at the language's font and reports what does
// not fit, is missing or fuzzy, or had to be broken inside a word. `compiled`,
// when given, receives the translation to write.
std::vector<TranslationFinding> CheckTranslation(const OriginalPages& pages,
                                                 const std::filesystem::path& po,
                                                 TranslationSource* compiled = nullptr);

// The build's step: each lang/LANG.po of the project, checked against the
// compiled pages and, when it passes, compiled into files.Translations as
// MSG.LANG.dat; its errors stop the build, its warnings are the build's.
void CompileTranslations(const std::filesystem::path& projectDir, GameFiles& files,
                         std::vector<SourceError>& errors);

// Adds to `pages` the notes of the game's routes: the choices that reach each
// choice list and each ending's last page. Given by the program, which may
// run the engine; false with `error` set when the routes cannot be explored.
using RouteNotes = std::function<bool(const std::filesystem::path& projectOrGame,
                                      OriginalPages& pages, std::string& error)>;

// torvane-kit translate extract|update|check …; extract's --routes calls
// `routeNotes`.
int TranslateCommand(int argc, char** argv, std::ostream& out, std::ostream& err,
                     const RouteNotes& routeNotes = {});

}  // namespace torvane::kit
