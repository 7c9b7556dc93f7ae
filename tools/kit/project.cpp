#include "project.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <sstream>

#include "core/file_io.h"
#include "core/formats/message_file.h"
#include "core/formats/script_archive.h"
#include "core/formats/voice_table.h"
#include "image_io.h"

namespace fs = std::filesystem;

namespace torvane::kit {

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
  out.clear();
  return false;
}

namespace {

// Calls `fn(lineNo, line)` for every line, without the line end.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
  int lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = eol + 1;
    fn(++lineNo, line);
  }
}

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
  return ec == std::errc() && p == s.data() + s.size();
}

bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

void ParseMessages(std::string_view text, const std::string& fileName,
                   std::map<int, MessageSource>& out, std::vector<SourceError>& errors) {
  MessageSource* page = nullptr;
  std::vector<int> lineNos;  // source line of each text line of `page`
  auto finish = [&]() {
    if (!page) return;
    while (!page->Lines.empty() && page->Lines.back().empty() && lineNos.back() < 0) {
      page->Lines.pop_back();
      lineNos.pop_back();
    }
    for (size_t i = 0; i < page->Lines.size(); ++i) {
      if (i == 4) {
        errors.push_back(
            {fileName, std::abs(lineNos[i]),
             "page has " + std::to_string(page->Lines.size()) + " lines, at most 4 fit"});
        break;
      }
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
      page = &out.emplace(n, std::move(src)).first->second;
      return;
    }
    if (!line.empty() && line[0] == ';') return;
    if (!page) {
      if (!IsBlank(line)) errors.push_back({fileName, lineNo, "text outside a message ('@N')"});
      return;
    }
    bool escaped = false;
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
    if (!u.empty() && u.back() == u'\r') {
      errors.push_back({fileName, lineNo, kTrailingReturn});
      return;
    }
    page->Lines.push_back(std::move(u));
    // Negative: an unescaped empty line, which may be trailing filler.
    lineNos.push_back(escaped || !line.empty() ? lineNo : -lineNo);
  });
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
    if (std::sscanf(pictureSource.c_str(), "solid:%6x:%dx%d%c", &rgb, &w, &h, &tail) != 3 ||
        pictureSource.size() < 13 || w < 1 || h < 1 || w > 4096 || h > 4096) {
      error = "expected solid:RRGGBB:WxH, not '" + pictureSource + "'";
      return false;
    }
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
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<SourceError> CompileProject(const fs::path& projectDir, GameFiles& files) {
  std::vector<SourceError> errors;
  std::error_code ec;
  if (!fs::is_directory(projectDir, ec)) {
    errors.push_back({projectDir.string(), 1, "not a project directory"});
    return errors;
  }

  // Messages and voices named outside the scripts.
  std::map<int, MessageSource> messages;
  std::map<int, std::string> voices;
  int voiceRecords = 0;
  std::string text;
  if (fs::path p = FindChild(projectDir, "messages.txt"); !p.empty()) {
    if (!ReadTextFile(p, text)) {
      errors.push_back({p.string(), 1, "cannot read"});
    } else {
      ParseMessages(text, p.string(), messages, errors);
    }
  }
  std::map<int, std::pair<std::string, int>> voiceSource;  // number -> (file, line)
  for (const auto& [n, m] : messages) {
    if (!m.Voice.empty()) voiceSource[n] = {(projectDir / "messages.txt").string(), m.Line};
  }
  if (fs::path p = FindChild(projectDir, "voices.txt"); !p.empty()) {
    if (!ReadTextFile(p, text)) {
      errors.push_back({p.string(), 1, "cannot read"});
    } else {
      ParseVoices(text, p.string(), voices, voiceRecords, errors);
    }
  }
  auto addVoice = [&](int n, const std::string& name, const std::string& file, int line) {
    auto [it, added] = voices.emplace(n, name);
    if (!added && it->second != name) {
      errors.push_back(
          {file, line,
           "message " + std::to_string(n) + " already has the voice '" + it->second + "'"});
    }
  };
  for (const auto& [n, m] : messages) {
    if (!m.Voice.empty()) addVoice(n, m.Voice, voiceSource[n].first, m.Line);
  }

  // Scripts, numbered by their file names.
  std::map<int, AssembledScript> scripts;
  std::map<int, std::string> scriptFiles;
  for (const auto& p : SortedFiles(FindChild(projectDir, "scripts"))) {
    const std::string ext = p.extension().string();
    if (ext != ".tvs" && ext != ".txt") continue;
    const std::string stem = p.stem().string();
    size_t digits = 0;
    while (digits < stem.size() && std::isdigit(static_cast<unsigned char>(stem[digits]))) {
      ++digits;
    }
    int n = -1;
    if (digits == 0 || digits > 4 || !ParseNumber(stem.substr(0, digits), n) || n > 2047) {
      errors.push_back({p.string(), 1, "a script file name starts with its number 0..2047"});
      continue;
    }
    if (scriptFiles.count(n)) {
      errors.push_back(
          {p.string(), 1, "script " + std::to_string(n) + " is also " + scriptFiles[n]});
      continue;
    }
    scriptFiles[n] = p.string();
    if (!ReadTextFile(p, text)) {
      errors.push_back({p.string(), 1, "cannot read"});
      continue;
    }
    AssembledScript s = AssembleScript(text, p.string());
    errors.insert(errors.end(), s.Errors.begin(), s.Errors.end());
    for (const auto& ref : s.MessageRefs) {
      if (ref.Number > 100000 || !messages.count(ref.Number)) {
        errors.push_back(
            {p.string(), ref.Line, "message " + std::to_string(ref.Number) + " is not defined"});
      }
    }
    scripts.emplace(n, std::move(s));
  }

  // Inline messages take the numbers after the highest one written out.
  int next = messages.empty() ? 1 : messages.rbegin()->first + 1;
  for (auto& [n, s] : scripts) {
    for (auto& m : s.InlineMessages) {
      if (next > 100000) {
        errors.push_back({scriptFiles[n], m.Line, "more than 100000 messages"});
        break;
      }
      s.Records[m.Record].C = next;
      MessageSource src;
      src.Line = m.Line;
      src.Lines = m.Lines;
      messages.emplace(next, std::move(src));
      if (!m.Voice.empty()) addVoice(next, m.Voice, scriptFiles[n], m.Line);
      ++next;
    }
  }

  std::map<int, GraphicItem> graphics;
  if (fs::path p = FindChild(projectDir, "graphics.txt"); !p.empty()) {
    if (!ReadTextFile(p, text)) {
      errors.push_back({p.string(), 1, "cannot read"});
    } else {
      ParseGraphics(text, p.string(), projectDir, graphics, errors);
    }
  }

  for (const char* dir : {"sound", "voice"}) {
    const std::string target = std::string(dir) == "sound" ? "Sound/" : "VOICE/";
    for (const auto& p : SortedFiles(FindChild(projectDir, dir))) {
      files.Copies.emplace_back(p, target + p.filename().string());
    }
  }
  if (!errors.empty()) return errors;

  std::map<int, std::vector<ScriptInstr>> bodies;
  for (auto& [n, s] : scripts) bodies.emplace(n, std::move(s.Records));
  files.Scr = WriteScriptArchive(bodies);
  files.Grp = WriteGraphicsArchive(graphics);
  std::map<int, std::vector<std::u16string>> pages;
  for (auto& [n, m] : messages) pages.emplace(n, std::move(m.Lines));
  files.Msg = WriteMessageFile(pages);
  // Every message gets a record, so the engine never reads past the table.
  const int highest = pages.empty() ? 0 : pages.rbegin()->first;
  files.Vfn = WriteVoiceTable(voices, std::max(voiceRecords, highest));
  return errors;
}

std::vector<SourceError> BuildGame(const fs::path& projectDir, const fs::path& gameDir) {
  GameFiles files;
  std::vector<SourceError> errors = CompileProject(projectDir, files);
  if (!errors.empty()) return errors;
  std::error_code ec;
  fs::create_directories(gameDir, ec);
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    const IoStatus s = WriteBlock(gameDir / name, bytes.data(), bytes.size());
    if (!s.ok()) errors.push_back({(gameDir / name).string(), 0, s.Text()});
  };
  write("SCR.ifx", files.Scr);
  write("GRP.ifx", files.Grp);
  write("MSG.dat", files.Msg);
  write("VFN.dat", files.Vfn);
  for (const auto& [from, to] : files.Copies) {
    const fs::path dest = gameDir / to;
    fs::create_directories(dest.parent_path(), ec);
    fs::copy_file(from, dest, fs::copy_options::overwrite_existing, ec);
    if (ec) errors.push_back({dest.string(), 0, "cannot copy: " + ec.message()});
  }
  return errors;
}

}  // namespace torvane::kit
