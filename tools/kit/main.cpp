// torvane-kit: build, dump and check the data files of a game, and explore
// its routes.
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "core/errors.h"
#include "dump.h"
#include "project.h"
#include "routes/replay.h"
#include "routes/routes.h"
#include "translate.h"
#include "watch.h"

namespace {

namespace fs = std::filesystem;

// A command line refused here ends with status 2, which keeps it apart from status 1, used below
// for a command that was understood but failed at its work.
int Usage() {
  std::cerr << "usage: torvane-kit build PROJECT_DIR -o GAME_DIR\n"
               "       torvane-kit watch PROJECT_DIR GAME_DIR\n"
               "       torvane-kit dump FILE|GAME_DIR [-o PROJECT_DIR]\n"
               "       torvane-kit check GAME_DIR [--routes]\n"
               "       torvane-kit routes GAME_DIR [--dot FILE] [--svg FILE] [--max-steps N]\n"
               "                         [--max-states N] [--draw]\n"
               "       torvane-kit replay GAME_DIR JOURNAL [--shots DIR] [--hashes FILE]\n"
               "                         [--until TICK]\n"
               "       torvane-kit translate extract PROJECT_OR_GAME -o TEMPLATE.pot [--routes]\n"
               "       torvane-kit translate update LANG.po [-t TEMPLATE.pot]\n"
               "       torvane-kit translate check PROJECT_OR_GAME LANG.po\n";
  return 2;
}

// The options after the command's one argument: each either a flag or a
// name with one value.
struct Options {
  fs::path Output, Dot, Svg;
  bool Routes = false;
  torvane::kit::RouteOptions Limits;
  // Set by any of --draw, --max-steps and --max-states, so that main can tell the default limits
  // from limits that were asked for.
  bool LimitsGiven = false;
};

// A count of at least 1, the whole argument.
bool ParseCount(const char* text, int64_t& value) {
  // strtoll leaves errno alone on success, so it is cleared first for the range test to mean
  // anything. Input "12x" stops with `end` at the x and is refused; an empty string leaves `end`
  // at `text`.
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  // The upper bound is what lets ParseOptions narrow the value to int for MaxChoiceStates without
  // loss.
  if (errno != 0 || end == text || *end != '\0' || v < 1 || v > INT32_MAX) return false;
  value = v;
  return true;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  // Index 1 is the command and 2 its argument, so options begin at 3. A false result may leave `o`
  // partly filled.
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--routes") {
      o.Routes = true;
      continue;
    }
    if (arg == "--draw") {
      o.Limits.Draw = true;
      o.LimitsGiven = true;
      continue;
    }
    // The flags are dealt with above, so whatever remains needs a value after it. This test keeps
    // each argv[++i] below in range.
    if (i + 1 >= argc) return false;
    if (arg == "-o") {
      o.Output = argv[++i];
    } else if (arg == "--dot") {
      o.Dot = argv[++i];
    } else if (arg == "--svg") {
      o.Svg = argv[++i];
    } else if (arg == "--max-steps") {
      if (!ParseCount(argv[++i], o.Limits.MaxStepsPerPath)) return false;
      o.LimitsGiven = true;
    } else if (arg == "--max-states") {
      int64_t states = 0;
      if (!ParseCount(argv[++i], states)) return false;
      o.Limits.MaxChoiceStates = static_cast<int>(states);
      o.LimitsGiven = true;
    } else {
      return false;
    }
  }
  return true;
}

bool IsGameDir(const fs::path& dir) {
  if (fs::is_directory(dir)) return true;
  std::cerr << "torvane-kit: " << dir.string() << ": not a directory\n";
  return false;
}

// A steady clock is used because changes to the system time do not affect it. `ms` covers the
// exploration alone, not the writing of any report.
torvane::kit::RouteReport TimedRoutes(const fs::path& game, const Options& o, double& ms) {
  const auto start = std::chrono::steady_clock::now();
  torvane::kit::RouteReport report = torvane::kit::ExploreRoutes(game, o.Limits);
  ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return report;
}

int Routes(const fs::path& game, const Options& o) {
  using namespace torvane::kit;
  double ms = 0;
  const RouteReport report = TimedRoutes(game, o, ms);
  WriteRoutes(report, std::cout);
  if (!report.Error.empty()) return 1;
  // The graph is built once in memory because the --dot file and the SVG renderer take the same
  // text.
  std::ostringstream dot;
  WriteRoutesDot(report, dot);
  if (!o.Dot.empty() && !(std::ofstream(o.Dot, std::ios::binary) << dot.str())) {
    std::cerr << "torvane-kit: cannot write " << o.Dot.string() << "\n";
    return 1;
  }
  std::string error;
  if (!o.Svg.empty() && !RenderSvg(dot.str(), o.Svg, error)) {
    std::cerr << "torvane-kit: " << error << "\n";
    return 1;
  }
  std::cout << "\nExplored in " << static_cast<int64_t>(ms) << " ms\n";
  return 0;
}

// torvane-kit replay GAME_DIR JOURNAL [--shots DIR] [--hashes FILE] [--until TICK]
int Replay(int argc, char** argv) {
  if (argc < 4) return Usage();
  torvane::kit::ReplayRunOptions o;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    // Each option of replay takes a value, so a word in last place is refused before it is even
    // looked at.
    if (i + 1 >= argc) return Usage();
    if (arg == "--shots") {
      o.Shots = argv[++i];
    } else if (arg == "--hashes") {
      o.Hashes = argv[++i];
    } else if (arg == "--until") {
      if (!ParseCount(argv[++i], o.Until)) return Usage();
    } else {
      return Usage();
    }
  }
  return torvane::kit::RunReplay(argv[2], argv[3], o, std::cout, std::cerr);
}

// The choices of a path, by their rows' text: "row → row".
std::string PathText(const torvane::kit::RouteReport& report, const torvane::kit::RoutePath& path) {
  if (path.empty()) return "no choice";
  std::string text;
  for (const auto& step : path) {
    const auto& rows = report.Nodes[step.Node].Rows;
    if (!text.empty()) text += " → ";
    // A step counts rows from 1, the list from 0: step.Row 2 shows rows[1]. A number outside the
    // list, such as 0, is printed as "row 0" instead of being used as an index.
    text += step.Row >= 1 && static_cast<size_t>(step.Row) <= rows.size()
                ? "「" + rows[step.Row - 1] + "」"
                : "row " + std::to_string(step.Row);
  }
  return text;
}

// Notes from the game's routes for a template: which choices lead to each
// choice list and to each ending's last page. A project is built into a
// temporary game first.
bool AddRouteNotes(const fs::path& projectOrGame, torvane::kit::OriginalPages& pages,
                   std::string& error) {
  using namespace torvane::kit;
  // `made` stays empty unless a temporary game is built, which is how the code below knows whether
  // there is a directory to remove. A project is recognised by having no MSG.dat.
  fs::path game = projectOrGame, made;
  if (!fs::exists(projectOrGame / "MSG.dat")) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/torvane-routes-XXXXXX";
    if (!mkdtemp(name)) {
      error = "cannot make a temporary directory";
      return false;
    }
    game = made = name;
    const std::vector<SourceError> errors = BuildGame(projectOrGame, game);
    if (!errors.empty()) {
      fs::remove_all(made);
      error = errors.front().Text();
      return false;
    }
  }
  const RouteReport report = ExploreRoutes(game);
  // Removed before the report's error is looked at, so a failed exploration leaves no directory
  // behind either.
  if (!made.empty()) fs::remove_all(made);
  if (!report.Error.empty()) {
    error = report.Error;
    return false;
  }
  for (size_t i = 0; i < report.Nodes.size(); ++i) {
    const RouteNode& node = report.Nodes[i];
    const bool ending = node.Kind == NodeKind::Title || node.Kind == NodeKind::Halt;
    // Only choice lists and endings get notes, and only with a message number above 0, since the
    // notes are filed under that number.
    if (node.MsgNo <= 0 || (node.Kind != NodeKind::Choice && !ending)) continue;
    uint64_t count = 0;
    const auto paths = PathsTo(report, static_cast<int>(i), 3, count);
    auto& notes = pages.Notes[node.MsgNo];
    const std::string what = ending ? "the last page of an ending" : "offered";
    for (const auto& path : paths) notes.push_back(what + " after " + PathText(report, path));
    // `count` can exceed the number of paths returned: with 10 counted and 3 returned, the last
    // note says "and on 7 more paths".
    if (count > paths.size()) {
      notes.push_back("and on " + std::to_string(count - paths.size()) + " more paths");
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace torvane::kit;
  torvane::EndUncaughtExceptionsAsErrors("torvane-kit");
  if (argc < 3) return Usage();
  const std::string cmd = argv[1];
  const fs::path input = argv[2];
  // These three commands read their own arguments and must be handled before ParseOptions, which
  // would refuse words such as --shots.
  if (cmd == "replay") return Replay(argc, argv);
  if (cmd == "translate") return TranslateCommand(argc, argv, std::cout, std::cerr, AddRouteNotes);
  if (cmd == "watch") {
    if (argc != 4) return Usage();
    return WatchProject(input, argv[3], std::cout, std::cerr);
  }
  Options o;
  if (!ParseOptions(argc, argv, o)) return Usage();
  // True when no option except possibly -o was given; build and dump use it to refuse options that
  // would have no effect on them.
  const bool onlyOutput = o.Dot.empty() && o.Svg.empty() && !o.Routes && !o.LimitsGiven;

  if (cmd == "build") {
    if (o.Output.empty() || !onlyOutput) return Usage();
    std::vector<SourceError> warnings;
    const auto errors = BuildGame(input, o.Output, &warnings);
    // Warnings are shown whether or not the build succeeded, and do not change the exit status.
    for (const auto& w : warnings) {
      std::cerr << w.File << ":" << w.Line << ": warning: " << w.Message << "\n";
    }
    for (const auto& e : errors) std::cerr << e.Text() << "\n";
    return errors.empty() ? 0 : 1;
  }
  if (cmd == "dump") {
    if (!onlyOutput) return Usage();
    std::string error;
    const bool ok = o.Output.empty() ? DumpFile(input, std::cout, error)
                                     : DumpToProject(input, o.Output, error);
    if (!ok) std::cerr << "torvane-kit: " << error << "\n";
    return ok ? 0 : 1;
  }
  if (cmd == "check") {
    // The limits only matter to an exploration, so check takes them only together with --routes.
    if (!o.Output.empty() || !o.Dot.empty() || !o.Svg.empty() || (o.LimitsGiven && !o.Routes)) {
      return Usage();
    }
    if (!IsGameDir(input)) return 1;
    const auto findings = CheckGame(input);
    for (const auto& f : findings) std::cout << f.Text() << "\n";
    bool clean = findings.empty();
    // The routes run the engine, which a game with faults in its files may
    // not survive: they are explored only once the files pass.
    if (o.Routes && clean) {
      double ms = 0;
      for (const std::string& line : RouteFindings(TimedRoutes(input, o, ms))) {
        std::cout << line << "\n";
        clean = false;
      }
    }
    if (clean) std::cout << input.string() << ": no faults found\n";
    return clean ? 0 : 1;
  }
  if (cmd == "routes") {
    if (!o.Output.empty() || o.Routes) return Usage();
    if (!IsGameDir(input)) return 1;
    return Routes(input, o);
  }
  return Usage();
}
