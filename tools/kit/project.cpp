/*
 * Turns a project directory of text files, pictures and sounds into the data files of a game.
 * CompileProject runs a ProjectCompiler, whose steps share tables of messages, voices, scripts and
 * pictures and gather faults in one list instead of stopping at the first. Later steps rely on
 * what earlier ones filled in, so their order matters. BuildGame touches the game directory only
 * when compiling found no faults, then passes outputs through Publish, which skips unchanged files
 * and hands the rest to ReplaceFile. A BuildCache carries file stamps, hashes and finished
 * pictures from one build to the next.
 */
#include "project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <sstream>

#include "core/file_io.h"
#include "core/formats/message_file.h"
#include "core/formats/opcodes.h"
#include "core/formats/script_archive.h"
#include "core/formats/voice_table.h"
#include "flow_check.h"
#include "image_io.h"
#include "translate.h"

namespace fs = std::filesystem;

namespace torvane::kit {

// The bytes are taken over without any conversion; UTF-8 is checked later, where a line becomes
// page text. `out` is left as it was when reading fails.
bool ReadTextFile(const fs::path& path, std::string& out) {
  std::vector<uint8_t> bytes;
  if (!ReadBinaryFile(path, bytes)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

bool ReadBinaryFile(const fs::path& path, std::vector<uint8_t>& out) {
  out.clear();
  DataFile file(path);
  if (!file.ok()) return false;
  out.resize(static_cast<size_t>(file.Size()));
  if (file.ReadAt(0, out.data(), out.size()).ok()) return true;
  // Drops a partly filled buffer, so a false result always comes with an empty `out`.
  out.clear();
  return false;
}

namespace {

// Calls `fn(lineNo, line)` for every line, without the line end.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
  int lineNo = 0;
  size_t pos = 0;
  // A newline at the very end starts no extra line: "a\n" gives one line, while "a\n\nb" gives
  // three, the second empty. Line numbers start at 1.
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = eol + 1;
    fn(++lineNo, line);
  }
}

// Everything from the first semicolon on is a comment, so names in the manifests can hold neither
// a semicolon nor white space.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  const size_t semi = line.find(';');
  if (semi != std::string_view::npos) line = line.substr(0, semi);
  std::istringstream ss{std::string(line)};
  std::string w;
  while (ss >> w) words.push_back(w);
  return words;
}

bool ParseNumber(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole string has to be consumed. "12x" fails although `out` already holds 12, so callers
  // must test the result before using the number. from_chars also refuses leading spaces and a
  // plus sign.
  return ec == std::errc() && p == s.data() + s.size();
}

bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

// Reads the text as a run of pages: a line starting with '@' closes the current page and opens the
// next, and other lines are added to the page `page` points to. Faults are recorded and reading
// goes on, so one pass reports as many as it can.
void ParseMessages(std::string_view text, const std::string& fileName,
                   std::map<int, MessageSource>& out, std::vector<SourceError>& errors) {
  MessageSource* page = nullptr;
  std::vector<int> lineNos;  // source line of each text line of `page`
  auto finish = [&]() {
    if (!page) return;
    // Blank lines that only separate pages are dropped here, recognised by their negative number.
    // Lines "a", "", "" numbered 5, -6, -7 leave just "a"; a blank line written as a lone
    // backslash has a positive number and stays.
    while (!page->Lines.empty() && page->Lines.back().empty() && lineNos.back() < 0) {
      page->Lines.pop_back();
      lineNos.pop_back();
    }
    for (size_t i = 0; i < page->Lines.size(); ++i) {
      // Index 4 is the fifth line, the first that does not fit. A page of six lines gets one
      // error, placed there, and its further lines are not measured.
      if (i == 4) {
        errors.push_back(
            {fileName, std::abs(lineNos[i]),
             "page has " + std::to_string(page->Lines.size()) + " lines, at most 4 fit"});
        break;
      }
      // The size counts UTF-16 units, so a character outside the basic plane counts as two.
      if (page->Lines[i].size() > 27) {
        errors.push_back({fileName, std::abs(lineNos[i]),
                          "line has " + std::to_string(page->Lines[i].size()) +
                              " UTF-16 units, at most 27 are shown"});
      }
    }
    page = nullptr;
    lineNos.clear();
  };
  ForEachLine(text, [&](int lineNo, std::string_view line) {
    if (!line.empty() && line[0] == '@') {
      // The old page is closed before the new header is checked. After a bad header `page` is
      // null, so the text below it is reported as outside a message rather than added to the
      // previous page.
      finish();
      const auto words = Words(line.substr(1));
      int n = 0;
      if (words.empty() || !ParseNumber(words[0], n) || n < 1 || n > 100000) {
        errors.push_back({fileName, lineNo, "expected a message number 1..100000 after '@'"});
        return;
      }
      if (out.count(n)) {
        errors.push_back({fileName, lineNo, "message " + std::to_string(n) + " defined twice"});
        return;
      }
      MessageSource src;
      src.Line = lineNo;
      for (size_t i = 1; i < words.size(); ++i) {
        if (words[i].starts_with("voice=")) {
          src.Voice = words[i].substr(6);
          const std::string why = CheckVoiceName(src.Voice);
          if (!why.empty()) errors.push_back({fileName, lineNo, why});
        } else {
          errors.push_back({fileName, lineNo, "unexpected '" + words[i] + "' after '@'"});
        }
      }
      // A std::map does not move its elements on insertion, so this pointer stays valid while more
      // pages are added.
      page = &out.emplace(n, std::move(src)).first->second;
      return;
    }
    // Only a semicolon in the first column makes a comment here; further along the line it is
    // ordinary text, unlike in Words.
    if (!line.empty() && line[0] == ';') return;
    if (!page) {
      if (!IsBlank(line)) errors.push_back({fileName, lineNo, "text outside a message ('@N')"});
      return;
    }
    bool escaped = false;
    // One leading backslash is taken off and the rest is kept as text: "\@5" becomes "@5", and a
    // lone backslash becomes a blank line that is kept. FormatMessages writes lines in this form.
    if (!line.empty() && line[0] == '\\') {
      line.remove_prefix(1);
      escaped = true;
    }
    std::u16string u;
    if (!Utf8ToUtf16(line, u)) {
      errors.push_back({fileName, lineNo, "text is not valid UTF-8"});
      return;
    }
    if (u.find(u'\0') != std::u16string::npos) {
      errors.push_back({fileName, lineNo, "text holds a zero character"});
      return;
    }
    // ForEachLine has already removed one carriage return, so one found here is a second one and
    // would be part of the text.
    if (!u.empty() && u.back() == u'\r') {
      errors.push_back({fileName, lineNo, kTrailingReturn});
      return;
    }
    page->Lines.push_back(std::move(u));
    // Negative: an unescaped empty line, which may be trailing filler.
    lineNos.push_back(escaped || !line.empty() ? lineNo : -lineNo);
  });
  // The last page has no '@' after it to close it, so it is trimmed and checked here.
  finish();
}

std::string FormatMessages(const std::map<int, std::vector<std::u16string>>& pages,
                           const std::map<int, std::string>& voices) {
  std::string out;
  for (const auto& [n, lines] : pages) {
    out += "@" + std::to_string(n);
    if (auto v = voices.find(n); v != voices.end() && !v->second.empty()) {
      out += " voice=" + v->second;
    }
    out += "\n";
    for (const auto& l : lines) {
      const std::string s = Utf16ToUtf8(l);
      // These are the lines ParseMessages would otherwise take for filler, a comment, a header or
      // an escape. The backslash makes them read back as the same text, while the blank line after
      // each page is trimmed on reading.
      if (s.empty() || s[0] == ';' || s[0] == '@' || s[0] == '\\') out += "\\";
      out += s + "\n";
    }
    out += "\n";
  }
  return out;
}

void ParseVoices(std::string_view text, const std::string& fileName,
                 std::map<int, std::string>& out, int& records, std::vector<SourceError>& errors) {
  ForEachLine(text, [&](int lineNo, std::string_view line) {
    const auto words = Words(line);
    if (words.empty()) return;
    int n = 0;
    if (words.size() == 2 && words[0] == "records") {
      if (!ParseNumber(words[1], n) || n < 0 || n > 100000) {
        errors.push_back({fileName, lineNo, "expected a record count 0..100000"});
      } else {
        // The largest count wins when several are given. It is a minimum for the table, as
        // WriteDataFiles raises it to the highest message number.
        records = std::max(records, n);
      }
      return;
    }
    if (words.size() != 2 || !ParseNumber(words[0], n) || n < 1 || n > 100000) {
      errors.push_back({fileName, lineNo, "expected 'NUMBER NAME' or 'records COUNT'"});
      return;
    }
    const std::string why = CheckVoiceName(words[1]);
    if (!why.empty()) {
      // Naming a number twice is a fault here even when both names are equal, whereas AddVoice
      // accepts a repeat of the same name.
      errors.push_back({fileName, lineNo, why});
    } else if (!out.emplace(n, words[1]).second) {
      errors.push_back({fileName, lineNo, "voice " + std::to_string(n) + " named twice"});
    }
  });
}

namespace {

// "solid:RRGGBB:WxH", or a file relative to the manifest.
bool LoadPicture(const std::string& pictureSource, const fs::path& baseDir,
                 std::vector<uint8_t>& bytes, Image& image, std::string& error) {
  if (pictureSource.starts_with("solid:")) {
    unsigned rgb = 0;
    int w = 0, h = 0;
    char tail = 0;
    // The final %c is there to catch trailing text: "solid:336699:64x48" fills exactly three
    // values, and "solid:336699:64x48z" fills four and is refused.
    if (std::sscanf(pictureSource.c_str(), "solid:%6x:%dx%d%c", &rgb, &w, &h, &tail) != 3 ||
        pictureSource.size() < 13 || w < 1 || h < 1 || w > 4096 || h > 4096) {
      error = "expected solid:RRGGBB:WxH, not '" + pictureSource + "'";
      return false;
    }
    // The casts keep the low eight bits: 336699 shifted by 16 gives 33, shifted by 8 gives 3366
    // and so 66, and unshifted gives 99, all in hexadecimal.
    image = SolidImage(w, h, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                       static_cast<uint8_t>(rgb));
    bytes.clear();
    return true;
  }
  if (!ReadBinaryFile(baseDir / pictureSource, bytes)) {
    error = "cannot read '" + pictureSource + "'";
    return false;
  }
  if (!DecodeImage(bytes, image, error)) {
    error = pictureSource + ": " + error;
    return false;
  }
  return true;
}

}  // namespace

// Each line is handled on its own: a fault skips that graphic and goes on with the next line. A
// graphic is added to `out` only at the end, once its picture and any mask have loaded.
void ParseGraphics(std::string_view text, const std::string& fileName, const fs::path& baseDir,
                   std::map<int, GraphicItem>& out, std::vector<SourceError>& errors) {
  ForEachLine(text, [&](int lineNo, std::string_view line) {
    auto fail = [&](const std::string& m) { errors.push_back({fileName, lineNo, m}); };
    const auto words = Words(line);
    if (words.empty()) return;
    int n = 0;
    if (words.size() < 2 || !ParseNumber(words[0], n) || n < 0 || n > 2047) {
      fail("expected 'NUMBER FILE [bmp|jpeg] [mask=FILE]' with a number 0..2047");
      return;
    }
    if (out.count(n)) {
      fail("graphic " + std::to_string(n) + " defined twice");
      return;
    }
    std::string store, maskSource;
    for (size_t i = 2; i < words.size(); ++i) {
      if (words[i] == "bmp" || words[i] == "jpeg") {
        store = words[i];
      } else if (words[i].starts_with("mask=")) {
        maskSource = words[i].substr(5);
      } else {
        fail("unexpected '" + words[i] + "'");
        return;
      }
    }
    std::vector<uint8_t> bytes;
    Image image;
    std::string error;
    if (!LoadPicture(words[1], baseDir, bytes, image, error)) {
      fail(error);
      return;
    }
    GraphicItem item;
    const bool inputJpeg = SniffImage(bytes) == ImageKind::Jpeg;
    // Without a format word a JPEG stays a JPEG and other input becomes a BMP, so a PNG is stored
    // as a BMP unless the line says jpeg.
    if (store.empty()) store = inputJpeg ? "jpeg" : "bmp";
    if (store == "jpeg") {
      item.Format = kGrpJpeg;
      // A JPEG is stored as it is: recompressing would only lose detail.
      item.Image = inputJpeg ? bytes : EncodeJpeg(image);
    } else {
      item.Format = kGrpBmp;
      item.Image = EncodeBmp24(image);
    }
    if (!maskSource.empty()) {
      std::vector<uint8_t> maskBytes;
      Image mask;
      if (!LoadPicture(maskSource, baseDir, maskBytes, mask, error)) {
        fail(error);
        return;
      }
      // The mask may come from a file or a solid: colour like the picture, but both must have the
      // same width and height.
      if (mask.Width != image.Width || mask.Height != image.Height) {
        fail("mask is " + std::to_string(mask.Width) + "x" + std::to_string(mask.Height) +
             ", picture is " + std::to_string(image.Width) + "x" + std::to_string(image.Height));
        return;
      }
      item.Mask = EncodeBmp24(mask);
    }
    out.emplace(n, std::move(item));
  });
}

namespace {

// The entry of `dir` whose name matches `name` without regard to case.
fs::path FindChild(const fs::path& dir, const std::string& name) {
  // With an error code the iterator does not throw when `dir` cannot be opened; the loop then has
  // no entries and the empty path returned means "not found".
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string a = e.path().filename().string(), b = name;
    std::transform(a.begin(), a.end(), a.begin(), ::tolower);
    std::transform(b.begin(), b.end(), b.begin(), ::tolower);
    if (a == b) return e.path();
  }
  return {};
}

std::vector<fs::path> SortedFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) return files;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  // A directory is listed in no defined order. Sorting makes the order of errors, and which of two
  // scripts with one number is kept, the same for each build.
  std::sort(files.begin(), files.end());
  return files;
}

// Jumps, calls and script changes to labels or scripts that do not exist. A
// script with errors of its own may have lost the label a jump looks for, so
// only what is searched in sound scripts is reported.
void CheckFlow(const std::map<int, AssembledScript>& scripts,
               const std::map<int, std::string>& scriptFiles, std::vector<SourceError>& errors,
               std::vector<SourceError>& warnings) {
  std::map<int, std::vector<ScriptInstr>> bodies;
  bool allSound = true;
  for (const auto& [n, s] : scripts) {
    bodies.emplace(n, s.Records);
    allSound = allSound && s.ok();
  }
  for (const FlowFault& f : FindFlowFaults(bodies)) {
    const AssembledScript& s = scripts.at(f.Script);
    // A negative target depends on all the scripts, so one script with errors silences the fault.
    // A target number absent from `scripts` has no errors of its own to wait for, and its fault is
    // reported.
    const bool targetSound =
        f.Target < 0 ? allSound : !scripts.count(f.Target) || scripts.at(f.Target).ok();
    if (!targetSound) continue;
    SourceError e{scriptFiles.at(f.Script), s.RecordLines[f.Record], f.Reason};
    (f.Warning ? warnings : errors).push_back(std::move(e));
  }
}

// Whatever the pictures are made from: the manifest's text, and the size and
// change time of every picture and mask it names.
std::string GraphicsKey(const fs::path& projectDir) {
  std::string manifest;
  const fs::path p = FindChild(projectDir, "graphics.txt");
  if (p.empty() || !ReadTextFile(p, manifest)) return {};
  std::string key = manifest;
  ForEachLine(manifest, [&](int, std::string_view line) {
    const auto words = Words(line);
    for (size_t i = 1; i < words.size(); ++i) {
      std::string name = words[i];
      // The second word is the picture and later ones count only as masks, so "bmp" and "jpeg" are
      // passed over. They still affect the key, being part of the manifest text.
      if (name.starts_with("mask=")) {
        name = name.substr(5);
      } else if (i != 1) {
        continue;
      }
      if (name.starts_with("solid:")) continue;
      struct stat st {};
      ::stat((projectDir / name).c_str(), &st);
      // The inode number is included so that a file replaced by another of equal size and time
      // still changes the key. The zero characters keep neighbouring names and numbers from
      // running together.
      key += '\0' + name + '\0' + std::to_string(st.st_size) + '.' + std::to_string(st.st_ino) +
             '.' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
    }
  });
  return key;
}

// Compiles a project in named steps, each adding its faults to one list in
// the order an author reads them: the messages, the voices, the scripts,
// the flow between them, the pictures.
class ProjectCompiler {
 public:
  ProjectCompiler(const fs::path& projectDir, GameFiles& files, BuildCache* cache)
      : dir_(projectDir), files_(files), cache_(cache) {}

  // Messages come before scripts because script references are checked against them. Inline pages
  // are numbered before origins are recorded, and the flow is checked while the scripts still hold
  // their records, which WriteDataFiles moves away.
  std::vector<SourceError> Run() {
    std::error_code ec;
    if (!fs::is_directory(dir_, ec)) {
      errors_.push_back({dir_.string(), 1, "not a project directory"});
      // The list is a member, not a local, so without std::move it would be copied.
      return std::move(errors_);
    }
    ReadMessages();
    ReadVoices();
    AssembleScripts();
    NumberInlineMessages();
    CheckFlow(scripts_, scriptFiles_, errors_, files_.Warnings);
    RecordOrigins();
    MakeGraphics();
    ListCopies();
    if (errors_.empty()) WriteDataFiles();
    return std::move(errors_);
  }

 private:
  // Reads a source file of the project's top level, when there is one.
  bool ReadSource(const char* name, fs::path& path, std::string& text,
                  std::vector<SourceError>& errors) {
    path = FindChild(dir_, name);
    // A source that is not there is no fault: the project simply has none of that kind. Only one
    // that exists but cannot be read is reported.
    if (path.empty()) return false;
    if (!ReadTextFile(path, text)) {
      errors.push_back({path.string(), 1, "cannot read"});
      return false;
    }
    return true;
  }

  // messages.txt: the pages written outside the scripts.
  void ReadMessages() {
    fs::path p;
    std::string text;
    if (ReadSource("messages.txt", p, text, errors_)) {
      ParseMessages(text, p.string(), messages_, errors_);
    }
  }

  // voices.txt, then the voices messages.txt names; a message given two
  // different voices is a fault where the second is named.
  void ReadVoices() {
    fs::path p;
    std::string text;
    if (ReadSource("voices.txt", p, text, errors_)) {
      ParseVoices(text, p.string(), voices_, voiceRecords_, errors_);
    }
    const std::string messagesFile = (dir_ / "messages.txt").string();
    for (const auto& [n, m] : messages_) {
      if (!m.Voice.empty()) AddVoice(n, m.Voice, messagesFile, m.Line);
    }
  }

  void AddVoice(int n, const std::string& name, const std::string& file, int line) {
    auto [it, added] = voices_.emplace(n, name);
    if (!added && it->second != name) {
      errors_.push_back(
          {file, line,
           "message " + std::to_string(n) + " already has the voice '" + it->second + "'"});
    }
  }

  // A script file's number: the digits its name starts with.
  static bool ScriptNumber(const fs::path& p, int& n) {
    const std::string stem = p.stem().string();
    size_t digits = 0;
    // The cast matters because std::isdigit is undefined for negative values, which bytes of a
    // UTF-8 name can be where char is signed.
    while (digits < stem.size() && std::isdigit(static_cast<unsigned char>(stem[digits]))) {
      ++digits;
    }
    n = -1;
    // A name such as "0012_intro" gives 12. Five digits are refused even when the value would fit,
    // as "00012" shows.
    return digits > 0 && digits <= 4 && ParseNumber(stem.substr(0, digits), n) && n <= 2047;
  }

  // scripts/: each file assembled, and the message numbers it names checked.
  void AssembleScripts() {
    std::string text;
    for (const auto& p : SortedFiles(FindChild(dir_, "scripts"))) {
      const std::string ext = p.extension().string();
      if (ext != ".tvs" && ext != ".txt") continue;
      int n = -1;
      if (!ScriptNumber(p, n)) {
        errors_.push_back({p.string(), 1, "a script file name starts with its number 0..2047"});
        continue;
      }
      if (scriptFiles_.count(n)) {
        errors_.push_back(
            {p.string(), 1, "script " + std::to_string(n) + " is also " + scriptFiles_[n]});
        continue;
      }
      // Noted before the file is read, so a second file with this number is reported even when the
      // first is unreadable.
      scriptFiles_[n] = p.string();
      if (!ReadTextFile(p, text)) {
        errors_.push_back({p.string(), 1, "cannot read"});
        continue;
      }
      AssembledScript s = AssembleScript(text, p.string());
      errors_.insert(errors_.end(), s.Errors.begin(), s.Errors.end());
      for (const auto& ref : s.MessageRefs) {
        // At this point the table holds only pages from messages.txt, so a script cannot refer by
        // number to a page written inside a script.
        if (ref.Number > 100000 || !messages_.count(ref.Number)) {
          errors_.push_back(
              {p.string(), ref.Line, "message " + std::to_string(ref.Number) + " is not defined"});
        }
      }
      // Kept even when it has errors, since CheckFlow needs to know which scripts are unsound.
      scripts_.emplace(n, std::move(s));
    }
  }

  // Pages written inside the scripts take the numbers after the highest one
  // written out, in script order.
  void NumberInlineMessages() {
    // With 120 as the highest written number, the first inline page becomes 121. The scripts are
    // taken in the order of their numbers, so adding an inline page to one shifts those of the
    // scripts after it.
    int next = messages_.empty() ? 1 : messages_.rbegin()->first + 1;
    for (auto& [n, s] : scripts_) {
      for (auto& m : s.InlineMessages) {
        if (next > 100000) {
          errors_.push_back({scriptFiles_[n], m.Line, "more than 100000 messages"});
          break;
        }
        // The instruction was assembled before its page had a number; this fills it in.
        s.Records[m.Record].C = next;
        MessageSource src;
        src.Line = m.Line;
        src.Lines = m.Lines;
        messages_.emplace(next, std::move(src));
        if (!m.Voice.empty()) AddVoice(next, m.Voice, scriptFiles_[n], m.Line);
        ++next;
      }
    }
  }

  // Each page's source: the instruction that shows it, else its own line.
  void RecordOrigins() {
    for (const auto& [n, m] : messages_) {
      files_.Origins[n] = {(dir_ / "messages.txt").string(), m.Line, ""};
    }
    // This overwrites the entries made just above. When several instructions show one page, the
    // last in script order is recorded.
    for (const auto& [n, s] : scripts_) {
      for (size_t i = 0; i < s.Records.size() && i < s.RecordLines.size(); ++i) {
        const ScriptInstr& r = s.Records[i];
        if ((r.Op == op::kMessage || r.Op == op::kSelect) && messages_.count(r.C)) {
          files_.Origins[r.C] = {scriptFiles_[n], s.RecordLines[i], ""};
        }
      }
    }
    // Voices come last because the assignments above replace whole entries and leave Voice empty.
    // A voice whose number has no page is passed over.
    for (const auto& [n, name] : voices_) {
      if (auto it = files_.Origins.find(n); it != files_.Origins.end()) it->second.Voice = name;
    }
  }

  // The pictures take most of a build's time: they are made again only when
  // their manifest or a file they may come from changed.
  void MakeGraphics() {
    // The key is taken before the pictures are read, so a file changed in between no longer
    // matches at the next build and the pictures are made again.
    const std::string graphicsKey = cache_ ? GraphicsKey(dir_) : std::string();
    if (cache_ && cache_->GraphicsValid && cache_->GraphicsKey == graphicsKey) {
      // Earlier faults are repeated from the cache, so an unchanged bad manifest keeps failing the
      // build. graphics_ stays empty on this path, and WriteDataFiles takes the archive from the
      // cache.
      errors_.insert(errors_.end(), cache_->GraphicsErrors.begin(), cache_->GraphicsErrors.end());
      return;
    }
    // A list of its own lets the cache store the picture faults without those of the other steps.
    std::vector<SourceError> graphicsErrors;
    fs::path p;
    std::string text;
    if (ReadSource("graphics.txt", p, text, graphicsErrors)) {
      ParseGraphics(text, p.string(), dir_, graphics_, graphicsErrors);
    }
    errors_.insert(errors_.end(), graphicsErrors.begin(), graphicsErrors.end());
    if (cache_) {
      cache_->GraphicsValid = true;
      cache_->GraphicsKey = graphicsKey;
      cache_->Grp =
          graphicsErrors.empty() ? WriteGraphicsArchive(graphics_) : std::vector<uint8_t>();
      cache_->GraphicsErrors = std::move(graphicsErrors);
    }
  }

  // sound/ and voice/ are copied as they are.
  void ListCopies() {
    for (const char* dir : {"sound", "voice"}) {
      const std::string target = std::string(dir) == "sound" ? "Sound/" : "VOICE/";
      for (const auto& p : SortedFiles(FindChild(dir_, dir))) {
        files_.Copies.emplace_back(p, target + p.filename().string());
      }
    }
  }

  // Runs only without errors and as the last step, because it moves the records and page lines out
  // of the tables.
  void WriteDataFiles() {
    std::map<int, std::vector<ScriptInstr>> bodies;
    for (auto& [n, s] : scripts_) bodies.emplace(n, std::move(s.Records));
    files_.Scr = WriteScriptArchive(bodies);
    files_.Grp = cache_ ? cache_->Grp : WriteGraphicsArchive(graphics_);
    std::map<int, std::vector<std::u16string>> pages;
    for (auto& [n, m] : messages_) pages.emplace(n, std::move(m.Lines));
    files_.Msg = WriteMessageFile(pages);
    // Every message gets a record, so the engine never reads past the table.
    const int highest = pages.empty() ? 0 : pages.rbegin()->first;
    // With "records 50" and a highest page of 120 the table gets 120 records; with "records 200"
    // it gets 200.
    files_.Vfn = WriteVoiceTable(voices_, std::max(voiceRecords_, highest));
  }

  // A reference, so the path must outlive the compiler. CompileProject creates, runs and drops the
  // object in one expression.
  const fs::path& dir_;
  GameFiles& files_;
  BuildCache* cache_;
  std::vector<SourceError> errors_;
  std::map<int, MessageSource> messages_;
  std::map<int, std::string> voices_;
  int voiceRecords_ = 0;
  std::map<int, AssembledScript> scripts_;
  std::map<int, std::string> scriptFiles_;
  std::map<int, GraphicItem> graphics_;
};

}  // namespace

std::vector<SourceError> CompileProject(const fs::path& projectDir, GameFiles& files,
                                        BuildCache* cache) {
  return ProjectCompiler(projectDir, files, cache).Run();
}

namespace {

using FileStamp = BuildCache::Stamp;

// False for a missing path and for anything but a regular file, so callers treat both as having
// nothing to compare with.
bool Stamp(const fs::path& path, FileStamp& out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out = {static_cast<uintmax_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
         static_cast<uint64_t>(st.st_ino)};
  return true;
}

size_t HashBytes(const std::vector<uint8_t>& bytes) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Writes `bytes` to `dest` unless it holds them already: unchanged when this
// build wrote them last and the file was not touched since, or when the file
// reads back equal.
void Publish(const fs::path& gameDir, const std::string& name, const std::vector<uint8_t>& bytes,
             BuildCache& cache, std::vector<std::string>& written,
             std::vector<SourceError>& errors) {
  const fs::path dest = gameDir / name;
  const size_t hash = HashBytes(bytes);
  FileStamp now;
  const bool exists = Stamp(dest, now);
  auto last = cache.Written.find(dest.string());
  // The cheap test: the same content hash as last time and a file with the same stamp. Only when
  // it fails is the file read back, and then only if its size matches.
  if (exists && last != cache.Written.end() && last->second.first == hash &&
      last->second.second == now) {
    return;
  }
  std::vector<uint8_t> old;
  if (!(exists && now.Size == bytes.size() && ReadBinaryFile(dest, old) && old == bytes)) {
    std::string error;
    if (!ReplaceFile(dest, bytes, error)) {
      errors.push_back({dest.string(), 0, error});
      cache.Written.erase(dest.string());
      return;
    }
    written.push_back(name);
  }
  // Stamped again after writing, since the replaced file has a new inode and time. A file that
  // already held the bytes is noted too, which spares reading it next time.
  if (Stamp(dest, now)) cache.Written[dest.string()] = {hash, now};
}

}  // namespace

bool ReplaceFile(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  // The temporary file sits beside the target because rename cannot cross file systems. The rename
  // swaps it in as one step, so a reader opening the path finds the old content or the new, not a
  // part.
  std::string temp = path.string() + kTempFileInfix + "XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write: " + IoStatus::FromErrno(errno).Text();
    return false;
  }
  // A new file gets the mode a plain create would give it; a replaced one keeps its own.
  struct stat st;
  mode_t mode = 0;
  if (::stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is set and put straight back. A mask of 022
    // gives a new file mode 0644; mkostemp alone would leave 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  size_t done = 0;
  bool ok = ::fchmod(fd, mode) == 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write stopped by a signal is tried again, and a short write only advances `done`, so the
    // loop goes on from there.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // errno is saved before close can change it. A failing close counts as well, because some write
  // errors show up only then, but it does not replace an earlier one.
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    // A write that returns 0 sets no errno, so a general input/output error stands in for it.
    error = "cannot write: " + IoStatus::FromErrno(err ? err : EIO).Text();
  }
  return ok;
}

std::vector<SourceError> BuildGame(const fs::path& projectDir, const fs::path& gameDir,
                                   std::vector<SourceError>* warnings) {
  // An empty cache means the pictures are made anew, though Publish still leaves files alone that
  // read back equal.
  BuildCache cache;
  return BuildGame(projectDir, gameDir, cache, warnings);
}

std::vector<SourceError> BuildGame(const fs::path& projectDir, const fs::path& gameDir,
                                   BuildCache& cache, std::vector<SourceError>* warnings,
                                   std::vector<std::string>* written) {
  GameFiles files;
  std::vector<SourceError> errors = CompileProject(projectDir, files, &cache);
  // A translation that does not fit is refused with the build.
  if (errors.empty()) CompileTranslations(projectDir, files, errors);
  // Handed over before the error test, so the caller gets the warnings of a failed build too.
  if (warnings) *warnings = files.Warnings;
  if (!errors.empty()) return errors;
  std::error_code ec;
  fs::create_directories(gameDir, ec);
  std::vector<std::string> changed;
  // The music and voices first and the indexes last, so that an engine that
  // picks up new data files finds what they name already there.
  for (const auto& [from, to] : files.Copies) {
    const fs::path dest = gameDir / to;
    FileStamp source;
    auto last = cache.Copied.find(dest.string());
    FileStamp now;
    // Both ends must be as the last copy left them. Comparing the target as well means that a copy
    // deleted or edited in the game directory is made again.
    if (Stamp(from, source) && last != cache.Copied.end() && last->second.first == source &&
        Stamp(dest, now) && last->second.second == now) {
      continue;
    }
    std::vector<uint8_t> bytes;
    if (!ReadBinaryFile(from, bytes)) {
      // One unreadable file is reported without stopping the rest, so the remaining files are
      // still published.
      errors.push_back({from.string(), 0, "cannot read"});
      continue;
    }
    fs::create_directories(dest.parent_path(), ec);
    Publish(gameDir, to, bytes, cache, changed, errors);
    // `source` was stamped before the file was read, so a change made during the copy shows as a
    // different stamp at the next build.
    if (Stamp(dest, now)) cache.Copied[dest.string()] = {source, now};
  }
  Publish(gameDir, "GRP.ifx", files.Grp, cache, changed, errors);
  Publish(gameDir, "VFN.dat", files.Vfn, cache, changed, errors);
  Publish(gameDir, "MSG.dat", files.Msg, cache, changed, errors);
  for (const auto& [name, bytes] : files.Translations) {
    Publish(gameDir, name, bytes, cache, changed, errors);
  }
  // Written after the messages because script records refer to pages by number.
  Publish(gameDir, "SCR.ifx", files.Scr, cache, changed, errors);
  if (written) *written = std::move(changed);
  return errors;
}

}  // namespace torvane::kit
