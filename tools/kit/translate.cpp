/*
 * Turns a game's message pages into a PO template, merges that template into translations, and
 * checks or compiles translations against the pages. PagesFromData is the common source: it takes
 * pages and choice lists from message and script data, whether read from a game directory or
 * compiled from a project. The pages then go to WriteTemplate or to CheckTranslation, which
 * gathers findings instead of stopping at the first bad entry. The message number, kept as an
 * entry's context, ties the two ends together. Reads and writes through libgettextpo share the
 * per-thread poErrors list, which has to be cleared before each.
 */
#include "translate.h"

#include <gettext-po.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core/formats/message_file.h"
#include "core/formats/opcodes.h"
#include "core/formats/script_archive.h"
#include "core/game_files.h"
#include "core/layout.h"
#include "core/utf16.h"
#include "text/paragraph_layout.h"
#include "text/proportional_font.h"

extern char** environ;

namespace torvane::kit {

namespace fs = std::filesystem;

namespace {

// libgettextpo reports through a handler; a fatal report must not return, so
// it leaves the library as an exception the caller turns into an error.
struct PoFailure : std::runtime_error {
  PoFailure(const std::string& what, size_t line) : std::runtime_error(what), Line(line) {}
  size_t Line;
};

// Builds "file:line: text" and strips the line ends at its tail, since callers add their own. A
// line number of -1 cast to size_t means no known line and is left out; null text counts as empty.
// For example "de.po", 12 and "syntax error\n" give "de.po:12: syntax error".
std::string PoText(const char* filename, size_t lineno, const char* text) {
  std::string s;
  if (filename) {
    s = filename;
    if (lineno != static_cast<size_t>(-1)) s += ":" + std::to_string(lineno);
    s += ": ";
  }
  s += text ? text : "";
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The handler's signature has no room for a caller's pointer, so reports reach ReadPo and
// WriteTemplate through this list. It outlives a call: without the clear before each use, an old
// error would make the next file fail.
thread_local std::vector<std::pair<std::string, size_t>> poErrors;

void OnPoError(int severity, po_message_t, const char* filename, size_t lineno, size_t, int,
               const char* text) {
  // Warnings never reach the list, because its readers take any entry in it as a failure.
  if (severity == PO_SEVERITY_WARNING) return;
  poErrors.emplace_back(PoText(filename, lineno, text), lineno);
  if (severity == PO_SEVERITY_FATAL_ERROR) throw PoFailure(poErrors.front().first, lineno);
}

// A report about a pair of messages is reduced to its first one; the place and text of the second
// are not kept.
void OnPoError2(int severity, po_message_t m1, const char* f1, size_t l1, size_t c1, int ml1,
                const char* t1, po_message_t, const char*, size_t, size_t, int, const char*) {
  OnPoError(severity, m1, f1, l1, c1, ml1, t1);
}

constexpr po_xerror_handler kPoHandler = {OnPoError, OnPoError2};

struct PoFileFree {
  void operator()(po_file_t f) const { po_file_free(f); }
};
using PoFile = std::unique_ptr<std::remove_pointer_t<po_file_t>, PoFileFree>;

// Reads a PO file; null with `error` (and `line`) set when it is not one.
PoFile ReadPo(const fs::path& path, std::string& error, size_t& line) {
  poErrors.clear();
  PoFile file;
  try {
    file.reset(po_file_read(path.c_str(), &kPoHandler));
  } catch (const PoFailure& f) {
    error = f.what();
    line = f.Line;
    return nullptr;
  }
  // A non-null file is not enough: an error that is not fatal is recorded while the library goes
  // on and may still return a file. The first report is the one passed on; with none, the path is
  // named and the line is 0.
  if (!file || !poErrors.empty()) {
    error = poErrors.empty() ? path.string() + ": cannot read" : poErrors.front().first;
    line = poErrors.empty() ? 0 : poErrors.front().second;
    return nullptr;
  }
  return file;
}

std::string JoinLines(const std::vector<std::u16string>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += Utf16ToUtf8(lines[i]);
  }
  return joined;
}

// Accepts a whole decimal number from 1 to kMaxMessageNo and leaves `n` untouched otherwise. "12"
// gives 12, while "12a" fails because parsing stops before the end. The range is tested on the
// long, before the cast, so a huge number cannot wrap into a valid one.
bool ParseMsgNo(const char* text, int& n) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < 1 || v > kMaxMessageNo) return false;
  n = static_cast<int>(v);
  return true;
}

// libgettextpo keeps no line numbers of entries: the line of each page's
// context is found in the text, for the reports.
std::map<int, int> ContextLines(const fs::path& po) {
  std::map<int, int> lines;
  std::string text;
  if (!ReadTextFile(po, text)) return lines;
  std::istringstream in(text);
  std::string line;
  for (int no = 1; std::getline(in, line); ++no) {
    constexpr std::string_view kCtxt = "msgctxt \"";
    // The match is at the start of the line, so obsolete entries, which begin with "#~", are
    // passed over. For msgctxt "12" the prefix takes 9 characters, the closing quote is at index
    // 11, and the 2 characters between them parse as 12. A number met twice keeps its later line.
    if (line.compare(0, kCtxt.size(), kCtxt) != 0) continue;
    int n = 0;
    const size_t close = line.find('"', kCtxt.size());
    if (close == std::string::npos) continue;
    if (ParseMsgNo(line.substr(kCtxt.size(), close - kCtxt.size()).c_str(), n)) lines[n] = no;
  }
  return lines;
}

// An empty result stands for a missing header, a missing field or an empty one alike.
// po_header_field also returns an allocated string, so it is copied and freed here.
std::string HeaderField(po_file_t file, const char* field) {
  // The header comes back as a copy of its own, for the caller to free.
  char* header = const_cast<char*>(po_file_domain_header(file, nullptr));
  if (!header) return {};
  char* value = po_header_field(header, field);
  std::free(header);
  if (!value) return {};
  std::string s = value;
  std::free(value);
  return s;
}

std::string Quote(std::u16string_view text) {
  return "'" + Utf16ToUtf8(text) + "'";
}

// Gives one line more than there are line ends: "a\nb" gives two lines, "a\n" gives "a" and an
// empty one, and empty text gives a single empty line. The count is compared with the original's
// choices, so a stray line end at the tail shows up as an extra choice.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines(1);
  for (char16_t c : text) {
    if (c == u'\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// What is wrong with one translated page laid out for its language.
void CheckLayout(const std::u16string& text, bool choice, size_t originalLines,
                 const std::string& locale, const ProportionalFont& font,
                 std::vector<std::string>& faults) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      // Joins a surrogate pair into one code point, as the font is asked about whole characters.
      // For D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 is 0xF600, plus 0x10000 is U+1F600. The
      // extra ++i steps over the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // Line ends and spaces need no glyph. The loop stops at the first character the font lacks, so
    // a page in the wrong script yields one fault instead of one per letter.
    if (c == U'\n' || c == U' ' || font.Covers(c)) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    faults.push_back(std::string("the font ") + font.FilePath() + " has no glyph for " + code);
    break;
  }
  if (choice) {
    const std::vector<std::u16string> choices = SplitLines(text);
    if (choices.size() != originalLines) {
      faults.push_back(std::to_string(choices.size()) + " choices where the original has " +
                       std::to_string(originalLines));
    }
    for (size_t k = 0; k < choices.size(); ++k) {
      // Widths come in 64ths of a pixel and are rounded up, so that a part of a pixel too many
      // still counts: 6400 gives 100 px, 6401 gives 101 px.
      const int width = (TextWidth(choices[k], font) + 63) / 64;
      if (width > layout::kTranslatedChoiceWidth) {
        faults.push_back("choice " + std::to_string(k + 1) + " " + Quote(choices[k]) + " is " +
                         std::to_string(width) + " px, wider than its line of " +
                         std::to_string(layout::kTranslatedChoiceWidth) + " px");
      }
    }
    // Choices are not wrapped, each having a single row, so the paragraph checks below do not
    // apply to them.
    return;
  }
  const std::vector<LaidLine> lines =
      LayOutParagraph(text, locale, layout::kTranslatedPageWidth, font);
  for (const LaidLine& line : lines) {
    // A forced line is one the layout had to end inside a word. The first is enough for the
    // report, and the quoted text is that line's own span of the page.
    if (!line.Forced) continue;
    faults.push_back("a line had to break inside a word, after " +
                     Quote(std::u16string_view(text).substr(line.Begin, line.End - line.Begin)));
    break;
  }
  // The check guards the index used in the message: with more than kMaxPageLines lines,
  // lines[kMaxPageLines] exists and is the first one that does not fit.
  if (lines.size() > static_cast<size_t>(kMaxPageLines)) {
    faults.push_back("the page needs " + std::to_string(lines.size()) +
                     " lines; the message window holds " + std::to_string(kMaxPageLines) +
                     " (it overflows at " +
                     Quote(std::u16string_view(text).substr(lines[kMaxPageLines].Begin)) + ")");
  }
}

bool RunMsgmerge(const fs::path& po, const fs::path& pot, std::string& error) {
  // argv holds pointers into these two strings, so they must live until the spawn call has
  // returned.
  const std::string poArg = po.string(), potArg = pot.string();
  // --update rewrites the PO file in place and --backup=off leaves no copy beside it. --previous
  // keeps the old original text in entries that become fuzzy, so a translator can see what
  // changed. The list must end in a null pointer.
  const char* argv[] = {"msgmerge",   "--quiet",     "--update",     "--backup=off",
                        "--previous", poArg.c_str(), potArg.c_str(), nullptr};
  pid_t pid = 0;
  // posix_spawnp looks msgmerge up in PATH and returns an error number, with 0 for success, rather
  // than setting errno. No shell is involved, so spaces in the paths need no quoting.
  if (posix_spawnp(&pid, "msgmerge", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
      0) {
    error = "cannot run msgmerge (GNU gettext)";
    return false;
  }
  int status = 0;
  // Waiting matters beyond the exit status: TranslateCommand deletes a temporary template right
  // after this returns. Ending by a signal counts as failure too.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "msgmerge failed on " + po.string();
    return false;
  }
  return true;
}

}  // namespace

std::string TranslationFinding::Text() const {
  std::string s = File;
  if (Line > 0) s += ":" + std::to_string(Line);
  s += ": ";
  if (MsgNo > 0) s += "message " + std::to_string(MsgNo) + ": ";
  if (Warning) s += "warning: ";
  return s + Message;
}

bool PagesFromData(std::span<const uint8_t> msg, std::span<const uint8_t> scr, OriginalPages& out,
                   std::string& error) {
  // GetMessageEntry reads from the index for every number below, so the index has to be there in
  // full first.
  if (msg.size() < kMsgIndexBytes) {
    error = "MSG.dat is shorter than its index";
    return false;
  }
  for (int n = 1; n <= kMaxMessageNo; ++n) {
    const MsgIndexEntry e = GetMessageEntry(msg, n);
    // An index entry with neither a first block nor lines is a number without a page. Such numbers
    // get no key in out.Pages, and CheckTranslation takes a missing key to mean that the game has
    // no such page.
    if (e.FirstBlock == 0 && e.LineCount == 0) continue;
    std::vector<std::u16string> lines;
    if (ReadMessagePage(msg, n, lines) && !lines.empty()) out.Pages[n] = std::move(lines);
  }
  for (int s = 0; s < 2048; ++s) {
    std::vector<ScriptInstr> body;
    if (!ReadScriptBody(scr, s, body)) continue;
    for (const ScriptInstr& r : body) {
      // The pages themselves do not say that they are choice lists; the select instruction that
      // shows one does, with the message number in its C operand. The set absorbs lists shown from
      // several places.
      if (r.Op == op::kSelect) out.Choices.insert(r.C);
    }
  }
  return true;
}

bool LoadOriginalPages(const fs::path& projectOrGame, OriginalPages& out, std::string& error) {
  out = OriginalPages{};
  // A message file found under the path decides that this is a game directory; otherwise the path
  // is compiled as a project. Origins are filled in the project case alone, so templates made from
  // a game have no source references.
  if (const fs::path msgPath = ResolveGamePath(projectOrGame, kMessageFileName);
      !msgPath.empty() && fs::is_regular_file(msgPath)) {
    std::vector<uint8_t> msg, scr;
    if (!ReadBinaryFile(msgPath, msg)) {
      error = msgPath.string() + ": cannot read";
      return false;
    }
    ReadBinaryFile(ResolveGamePath(projectOrGame, kScriptArchiveName), scr);
    return PagesFromData(msg, scr, out, error);
  }
  GameFiles files;
  const std::vector<SourceError> errors = CompileProject(projectOrGame, files);
  if (!errors.empty()) {
    error = errors.front().Text();
    return false;
  }
  if (!PagesFromData(files.Msg, files.Scr, out, error)) return false;
  for (auto& [n, origin] : files.Origins) {
    std::error_code ec;
    const fs::path rel = fs::relative(origin.File, projectOrGame, ec);
    // Paths relative to the project keep the template the same wherever the project lies. When no
    // relative path can be made, the origin keeps the path it had.
    if (!ec && !rel.empty()) origin.File = rel.string();
  }
  out.Origins = std::move(files.Origins);
  return true;
}

bool WriteTemplate(const OriginalPages& pages, const fs::path& pot, std::string& error) {
  PoFile file(po_file_create());
  po_message_iterator_t it = po_message_iterator(file.get(), nullptr);
  po_message_t header = po_message_create();
  // The entry with an empty msgid is the PO header and has to come first. Its charset is needed
  // because the originals are written as UTF-8, and its empty Language makes CheckTranslation fall
  // back on the file name until a translator fills it in.
  po_message_set_msgid(header, "");
  po_message_set_msgstr(header,
                        "Project-Id-Version: \nLanguage: \nMIME-Version: 1.0\n"
                        "Content-Type: text/plain; charset=UTF-8\n"
                        "Content-Transfer-Encoding: 8bit\n");
  po_message_insert(it, header);
  for (const auto& [n, lines] : pages.Pages) {
    po_message_t m = po_message_create();
    // gettext tells entries apart by context and msgid together, so two pages with the same text
    // stay two entries. Page 12 with the lines "a" and "b" becomes context "12" and msgid "a\nb",
    // which CheckTranslation compares again later.
    po_message_set_msgctxt(m, std::to_string(n).c_str());
    po_message_set_msgid(m, JoinLines(lines).c_str());
    po_message_set_msgstr(m, "");
    std::string comments;
    if (pages.Choices.count(n)) comments += "A choice list: one choice a line, each on one row.\n";
    if (auto o = pages.Origins.find(n); o != pages.Origins.end()) {
      po_message_add_filepos(m, o->second.File.c_str(), static_cast<size_t>(o->second.Line));
      if (!o->second.Voice.empty()) comments += "voice: " + o->second.Voice + "\n";
    }
    if (auto notes = pages.Notes.find(n); notes != pages.Notes.end()) {
      for (const std::string& note : notes->second) comments += note + "\n";
    }
    po_message_set_extracted_comments(m, comments.c_str());
    po_message_insert(it, m);
  }
  po_message_iterator_free(it);
  poErrors.clear();
  try {
    if (!po_file_write(file.get(), pot.c_str(), &kPoHandler) || !poErrors.empty()) {
      error = poErrors.empty() ? pot.string() + ": cannot write" : poErrors.front().first;
      return false;
    }
  } catch (const PoFailure& f) {
    error = f.what();
    return false;
  }
  return true;
}

bool UpdateTranslation(const fs::path& po, const fs::path& pot, std::string& error) {
  if (!fs::is_regular_file(po)) {
    error = po.string() + ": no such translation";
    return false;
  }
  return RunMsgmerge(po, pot, error);
}

std::vector<TranslationFinding> CheckTranslation(const OriginalPages& pages, const fs::path& po,
                                                 TranslationSource* compiled) {
  std::vector<TranslationFinding> findings;
  const std::string name = po.string();
  std::string error;
  size_t errorLine = 0;
  PoFile file = ReadPo(po, error, errorLine);
  if (!file) {
    // A line of -1, the library's mark for none, becomes 0, which Text leaves out.
    findings.push_back({name,
                        static_cast<int>(errorLine == static_cast<size_t>(-1) ? 0 : errorLine), 0,
                        false, error});
    return findings;
  }
  std::string language = HeaderField(file.get(), "Language");
  // Without a Language header the file name speaks for it: "de.po" gives "de".
  if (language.empty()) language = po.stem().string();
  std::string fontLanguage = language;
  // The font is asked for with a hyphenated tag, "pt-BR" for "pt_BR", while `language` keeps its
  // own spelling for the compiled translation.
  for (char& c : fontLanguage) c = c == '_' ? '-' : c;
  const std::unique_ptr<ProportionalFont> font =
      ProportionalFont::Open(fontLanguage, layout::kTranslatedTextPx, "", error);
  if (!font) {
    findings.push_back({name, 0, 0, false, error});
    return findings;
  }
  if (compiled) {
    *compiled = TranslationSource{};
    compiled->Language = language;
  }

  const std::map<int, int> lines = ContextLines(po);
  const auto lineOf = [&](int n) {
    auto it = lines.find(n);
    return it == lines.end() ? 0 : it->second;
  };
  std::set<int> seen;
  po_message_iterator_t it = po_message_iterator(file.get(), nullptr);
  for (po_message_t m; (m = po_next_message(it)) != nullptr;) {
    // Obsolete entries are leftovers of removed pages, and the entry with an empty msgid is the
    // header; neither is a page to check.
    if (po_message_is_obsolete(m) || !*po_message_msgid(m)) continue;
    int n = 0;
    if (!ParseMsgNo(po_message_msgctxt(m), n)) {
      findings.push_back({name, 0, 0, true,
                          std::string("an entry without a message number as its context: '") +
                              po_message_msgid(m) + "'"});
      continue;
    }
    const int line = lineOf(n);
    const auto page = pages.Pages.find(n);
    if (page == pages.Pages.end()) {
      findings.push_back({name, line, n, true, "the game has no such page"});
      continue;
    }
    // Noted before the checks below, so a page with an untranslated or fuzzy entry is not reported
    // a second time as having no entry.
    seen.insert(n);
    const std::string msgstr = po_message_msgstr(m);
    // From here to the msgid comparison, an entry not ready for use is a warning: its page stays
    // out of `compiled`, but the rest of the translation can still be built. Faults in a finished
    // text are errors.
    if (msgstr.empty()) {
      findings.push_back({name, line, n, true, "not translated"});
      continue;
    }
    if (po_message_is_fuzzy(m)) {
      findings.push_back({name, line, n, true, "fuzzy: the original changed since"});
      continue;
    }
    // Catches a PO file not merged since the original changed: it carries no fuzzy mark yet, but
    // its translation belongs to the older text.
    if (JoinLines(page->second) != po_message_msgid(m)) {
      findings.push_back(
          {name, line, n, true, "the original page is not this entry's (translate update)"});
      continue;
    }
    std::u16string text;
    if (!Utf8ToUtf16(msgstr, text)) {
      findings.push_back({name, line, n, false, "not UTF-8"});
      continue;
    }
    std::vector<std::string> faults;
    CheckLayout(text, pages.Choices.count(n) > 0, page->second.size(), language, *font, faults);
    for (const std::string& f : faults) findings.push_back({name, line, n, false, f});
    if (faults.empty() && compiled) compiled->Pages[n] = msgstr;
  }
  po_message_iterator_free(it);
  for (const auto& [n, lines] : pages.Pages) {
    if (!seen.count(n)) findings.push_back({name, 0, n, true, "no entry (translate update)"});
  }
  return findings;
}

void CompileTranslations(const fs::path& projectDir, GameFiles& files,
                         std::vector<SourceError>& errors) {
  const fs::path langDir = projectDir / "lang";
  std::error_code ec;
  if (!fs::is_directory(langDir, ec)) return;
  std::vector<fs::path> pos;
  for (const auto& entry : fs::directory_iterator(langDir, ec)) {
    if (entry.path().extension() == ".po" && entry.is_regular_file(ec)) pos.push_back(entry.path());
  }
  // Directory order is unspecified; sorting gives findings the same order in every build.
  std::sort(pos.begin(), pos.end());
  if (pos.empty()) return;
  OriginalPages pages;
  std::string error;
  if (!PagesFromData(files.Msg, files.Scr, pages, error)) {
    errors.push_back({(projectDir / "messages.txt").string(), 0, error});
    return;
  }
  for (const fs::path& po : pos) {
    TranslationSource source;
    bool failed = false;
    for (const TranslationFinding& f : CheckTranslation(pages, po, &source)) {
      // SourceError is filled with a file, a line and a message, so the page number goes into the
      // text, as in "message 12: not translated".
      const std::string message =
          (f.MsgNo > 0 ? "message " + std::to_string(f.MsgNo) + ": " : std::string()) + f.Message;
      if (f.Warning) {
        files.Warnings.push_back({f.File, f.Line, message});
      } else {
        errors.push_back({f.File, f.Line, message});
        failed = true;
      }
    }
    // One error keeps the whole language out of the build, while warnings let it through without
    // the pages concerned. The output is named after the PO file, not after its Language header.
    if (!failed) {
      files.Translations[TranslationFileName(po.stem().string())] = WriteTranslationFile(source);
    }
  }
}

int TranslateCommand(int argc, char** argv, std::ostream& out, std::ostream& err,
                     const RouteNotes& routeNotes) {
  const auto usage = [&] {
    err << "usage: torvane-kit translate extract PROJECT_OR_GAME -o TEMPLATE.pot [--routes]\n"
           "       torvane-kit translate update LANG.po [-t TEMPLATE.pot]\n"
           "       torvane-kit translate check PROJECT_OR_GAME LANG.po\n";
    return 2;
  };
  // argv[2] and argv[3], the subcommand and its target, are read next. Exit codes are 2 for wrong
  // usage, 1 for a failure and 0 for success.
  if (argc < 4) return usage();
  const std::string sub = argv[2];
  const fs::path target = argv[3];
  std::string error;
  if (sub == "extract") {
    const bool routes = argc == 7 && std::string(argv[6]) == "--routes";
    if ((argc != 6 && !routes) || std::string(argv[4]) != "-o") return usage();
    if (routes && !routeNotes) return usage();
    OriginalPages pages;
    // The order counts: routeNotes adds to the loaded pages, and the template is written from the
    // result. The first failure skips the rest and leaves its text in `error`.
    if (!LoadOriginalPages(target, pages, error) || (routes && !routeNotes(target, pages, error)) ||
        !WriteTemplate(pages, argv[5], error)) {
      err << "torvane-kit: " << error << "\n";
      return 1;
    }
    out << "Wrote " << pages.Pages.size() << " pages to " << argv[5] << "\n";
    return 0;
  }
  if (sub == "update") {
    fs::path pot;
    fs::path made;
    if (argc == 6 && std::string(argv[4]) == "-t") {
      pot = argv[5];
    } else if (argc == 4) {
      // LANG.po lies in PROJECT/lang/: the template is made from the project.
      OriginalPages pages;
      // Made absolute first so that a bare file name has parents to strip: "de.po" given in
      // /p/lang becomes /p/lang/de.po, then /p/lang, then /p.
      const fs::path project = fs::absolute(target).parent_path().parent_path();
      char name[] = "/tmp/torvane-template-XXXXXX";
      const int fd = mkstemp(name);
      if (fd < 0) {
        err << "torvane-kit: cannot make a temporary file\n";
        return 1;
      }
      // mkstemp has created the file to claim a unique name; the template is then written by that
      // name, so the descriptor is not needed.
      close(fd);
      // `made` is set for a temporary template alone, so one given with -t is never deleted.
      made = pot = name;
      if (!LoadOriginalPages(project, pages, error) || !WriteTemplate(pages, pot, error)) {
        fs::remove(made);
        err << "torvane-kit: " << error << "\n";
        return 1;
      }
    } else {
      return usage();
    }
    const bool ok = UpdateTranslation(target, pot, error);
    if (!made.empty()) fs::remove(made);
    if (!ok) {
      err << "torvane-kit: " << error << "\n";
      return 1;
    }
    return 0;
  }
  if (sub == "check") {
    if (argc != 5) return usage();
    OriginalPages pages;
    if (!LoadOriginalPages(target, pages, error)) {
      err << "torvane-kit: " << error << "\n";
      return 1;
    }
    int errors = 0, warnings = 0;
    // Warnings go to `out` and errors to `err`; errors alone make the exit code 1, so an
    // unfinished translation still passes.
    for (const TranslationFinding& f : CheckTranslation(pages, argv[4])) {
      (f.Warning ? out : err) << f.Text() << "\n";
      ++(f.Warning ? warnings : errors);
    }
    out << argv[4] << ": " << pages.Pages.size() << " pages, " << errors << " errors, " << warnings
        << " warnings\n";
    return errors > 0 ? 1 : 0;
  }
  return usage();
}

}  // namespace torvane::kit
