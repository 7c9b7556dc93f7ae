// What the route explorer found, for an author: a plain listing, and the
// graph of choices and endings as Graphviz DOT (and SVG through `dot`).
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "core/album_tables.h"
#include "routes.h"

// Turns a finished RouteReport into text for an author: a short list of findings, a full listing
// and a DOT graph, which can also be rendered to SVG by a child process. The report is only read
// here; nodes are named by their index in Nodes, and edges, path steps and DOT names such as n3
// all carry that index. The small helpers word places, rows and paths the same way for each
// output. The listing calls PathsTo once for each ending, which rebuilds its adjacency lists from
// the edges every time.
extern char** environ;

namespace torvane::kit {

namespace fs = std::filesystem;

namespace {

std::string Place(const RouteNode& n) {
  return "script " + std::to_string(n.Script) + " record " + std::to_string(n.Pos);
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Ends and the targets of choice rows are both worded here, so a change shows in the listing and
// in the graph's labels for endings. Only faults and stuck engines append Detail; a choice's
// Detail is added by WriteRoutes.
std::string Describe(const RouteNode& n) {
  switch (n.Kind) {
    case NodeKind::Start:
      return "new game";
    case NodeKind::Choice:
      return "choice " + std::to_string(n.MsgNo) + " at " + Place(n);
    case NodeKind::Title:
      return "title return at " + Place(n);
    case NodeKind::Halt:
      return "halt at " + Place(n);
    case NodeKind::Loop:
      return "endless loop at " + Place(n);
    case NodeKind::StepCap:
      return "cut off at " + Place(n);
    case NodeKind::Fault:
      return "fault at " + Place(n) + ": " + n.Detail;
    case NodeKind::Stuck:
      return "stuck at " + Place(n) + ": " + n.Detail;
  }
  // Reached only by a value outside the enum. With no default case in the switch, a compiler can
  // warn when a new NodeKind is left out.
  return {};
}

// Defined by exclusion, so a kind added to NodeKind counts as an ending unless it is named here.
bool IsEnd(NodeKind kind) {
  return kind != NodeKind::Start && kind != NodeKind::Choice;
}

// Rows count from 1, the vector from 0: row 2 reads rows[1]. Row 0, the run from the start, and a
// row beyond the list give an empty text instead of an access out of range.
std::string RowText(const RouteReport& r, int node, int row) {
  const auto& rows = r.Nodes[static_cast<size_t>(node)].Rows;
  return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row - 1)]
                                                          : std::string();
}

// An empty path means the place is reached before any choice is made. Each step's Node must be a
// valid index into r.Nodes.
std::string PathText(const RouteReport& r, const RoutePath& path) {
  if (path.empty()) return "no choice";
  std::string s;
  for (const RouteStep& step : path) {
    if (!s.empty()) s += " > ";
    s += "choice " + std::to_string(r.Nodes[static_cast<size_t>(step.Node)].MsgNo) + " row " +
         std::to_string(step.Row) + " " + Quoted(RowText(r, step.Node, step.Row));
  }
  return s;
}

// The album entries a graphic opens (slot 1) or adds a variant to.
std::vector<std::string> CgEntries(int graphic) {
  std::vector<std::string> out;
  // The whole table is scanned because a graphic may stand in several places, and each one is
  // listed. Indices become numbers from 1: p=0, e=2, s=1 reads "CG album page 1 entry 3 variant
  // 2", while slot s=0 gets no variant suffix.
  for (int p = 0; p < kAlbumPages; ++p) {
    for (int e = 0; e < kAlbumEntries; ++e) {
      for (int s = 0; s < kCgSlots; ++s) {
        if (kCgAlbumTable[p][e][s] != graphic) continue;
        std::string text =
            "CG album page " + std::to_string(p + 1) + " entry " + std::to_string(e + 1);
        if (s > 0) text += " variant " + std::to_string(s + 1);
        out.push_back(text);
      }
    }
  }
  return out;
}

// The scene table holds one SysVar cell for each entry, so the lookup goes by cell number and
// ignores the values stored in it.
std::vector<std::string> SceneEntries(int cell) {
  std::vector<std::string> out;
  for (int p = 0; p < kAlbumPages; ++p) {
    for (int e = 0; e < kAlbumEntries; ++e) {
      if (kSceneAlbumTable[p][e] == cell) {
        out.push_back("scene album page " + std::to_string(p + 1) + " entry " +
                      std::to_string(e + 1));
      }
    }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& parts, const char* sep) {
  std::string s;
  for (const auto& p : parts) s += (s.empty() ? "" : sep) + p;
  return s;
}

template <typename Numbers>
std::string NumberList(const Numbers& numbers) {
  std::string s;
  for (int n : numbers) s += (s.empty() ? "" : ", ") + std::to_string(n);
  return s;
}

// Only adds an "s", so `what` must be a noun with a regular plural; 0 takes the plural too.
template <typename N>
std::string Counted(N n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// A DOT label: quotes and backslashes escaped, line breaks as "\n".
std::string DotLabel(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c == '\n') {
      s += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s;
}

}  // namespace

// Works in three passes: mark the nodes that lead to `to`, count paths while looking for loops,
// then list paths by one of two walks. `to` must be a valid index into report.Nodes. `count` is
// overwritten, and may be far larger than the number of paths returned.
std::vector<RoutePath> PathsTo(const RouteReport& report, int to, size_t limit, uint64_t& count,
                               uint64_t countLimit) {
  const size_t n = report.Nodes.size();
  // The lists point into report.Edges, so the report must stay unchanged during the call. Two rows
  // leading to the same node remain two edges and count as two paths.
  std::vector<std::vector<const RouteEdge*>> out(n), in(n);
  for (const RouteEdge& e : report.Edges) {
    out[static_cast<size_t>(e.From)].push_back(&e);
    in[static_cast<size_t>(e.To)].push_back(&e);
  }
  // Only nodes from which `to` can be reached are worth a step.
  std::vector<bool> reaches(n, false);
  std::vector<int> todo{to};
  reaches[static_cast<size_t>(to)] = true;
  // Floods backwards from `to` over incoming edges. A node is marked before it is pushed, so it
  // enters the list once and loops cannot keep this running.
  while (!todo.empty()) {
    const int at = todo.back();
    todo.pop_back();
    for (const RouteEdge* e : in[static_cast<size_t>(at)]) {
      if (!reaches[static_cast<size_t>(e->From)]) {
        reaches[static_cast<size_t>(e->From)] = true;
        todo.push_back(e->From);
      }
    }
  }
  std::vector<RoutePath> paths;
  count = 0;
  // When the start cannot lead to `to`, the answer is a count of 0 and no paths.
  if (!reaches[0]) return paths;

  // Without a loop back to a choice the paths are counted node by node, and
  // listing the first few costs no more than their length.
  enum : uint8_t { kNew, kOpen, kDone };
  std::vector<uint8_t> mark(n, kNew);
  std::vector<uint64_t> ways(n, 0);
  bool loop = false;
  // Depth-first count with memory: a node's ways are the sum of those of its successors. If the
  // start leads to choice A, both rows of A to choice B and both rows of B to `to`, then B has 2
  // ways, A has 2 + 2 = 4 and so has the start, though B is entered only once.
  std::function<void(int)> countFrom = [&](int at) {
    mark[static_cast<size_t>(at)] = kOpen;
    uint64_t sum = at == to ? 1 : 0;
    for (const RouteEdge* e : out[static_cast<size_t>(at)]) {
      const size_t next = static_cast<size_t>(e->To);
      if (!reaches[next]) continue;
      // An open node is still on the current recursion, so this edge closes a loop. The sums are
      // then incomplete, and ways is not used once `loop` is set.
      if (mark[next] == kOpen) {
        loop = true;
        continue;
      }
      if (mark[next] == kNew) countFrom(e->To);
      // Unsigned addition wraps, which shows as a result below the old sum. The count then sticks
      // at UINT64_MAX: 2^63 + 2^63 would wrap to 0, and 64 two-row choices in sequence are enough
      // to get there.
      sum = sum + ways[next] < sum ? UINT64_MAX : sum + ways[next];
    }
    // A path ends at its first arrival at `to`, so whatever lies behind `to` adds nothing to its
    // ways.
    ways[static_cast<size_t>(at)] = at == to ? 1 : sum;
    mark[static_cast<size_t>(at)] = kDone;
  };
  countFrom(0);

  std::vector<bool> onPath(n, false);
  RoutePath path;
  if (!loop) {
    count = ways[0];
    std::function<void(int)> list = [&](int at) {
      // Because nodes that cannot reach `to` are skipped and there is no loop, every step taken
      // here ends in a listed path. Stopping at the limit therefore keeps the work small even when
      // `count` is huge.
      if (paths.size() >= limit) return;
      if (at == to) {
        paths.push_back(path);
        return;
      }
      for (const RouteEdge* e : out[static_cast<size_t>(at)]) {
        if (!reaches[static_cast<size_t>(e->To)]) continue;
        // Row 0 marks a run that no choice began, so it leaves no step in the path. The push and
        // the pop must test the same condition, or the path shared by the recursion gets out of
        // step.
        if (e->Row != 0) path.push_back({e->From, e->Row});
        list(e->To);
        if (e->Row != 0) path.pop_back();
      }
    };
    list(0);
    return paths;
  }
  // With loops the paths are counted one by one, so countLimit is what bounds the work. Counting
  // goes on after `limit` paths are stored, since the caller wants the total as well.
  std::function<void(int)> walk = [&](int at) {
    if (count >= countLimit) return;
    if (at == to) {
      ++count;
      if (paths.size() < limit) paths.push_back(path);
      return;
    }
    onPath[static_cast<size_t>(at)] = true;
    for (const RouteEdge* e : out[static_cast<size_t>(at)]) {
      if (!reaches[static_cast<size_t>(e->To)] || onPath[static_cast<size_t>(e->To)]) continue;
      if (e->Row != 0) path.push_back({e->From, e->Row});
      walk(e->To);
      if (e->Row != 0) path.pop_back();
    }
    // Cleared on the way back so that other paths may pass through this node; onPath forbids a
    // repeat within one path only.
    onPath[static_cast<size_t>(at)] = false;
  };
  walk(0);
  return paths;
}

std::vector<std::string> RouteFindings(const RouteReport& r) {
  std::vector<std::string> lines;
  // A failed start leaves nothing else worth reporting, so it is the only line returned.
  if (!r.Error.empty()) return {"routes: the game does not start: " + r.Error};
  for (const auto& [no, line] : r.Unshown) {
    lines.push_back("routes: message " + std::to_string(no) + ": never shown on any path " +
                    Quoted(line));
  }
  for (const RouteWarning& w : r.Warnings) {
    if (!w.Fault) continue;
    lines.push_back("routes: script " + std::to_string(w.Script) + " record " +
                    std::to_string(w.Pos) + ": " + w.What + " (path: " + PathText(r, w.Path) + ")");
  }
  // Pages beyond the point where exploration stopped also land in Unshown, so this line qualifies
  // the ones above.
  if (!r.Complete) {
    lines.push_back(
        "routes: too many choice states to explore them all; the pages "
        "listed as never shown may be reachable");
  }
  return lines;
}

void WriteRoutes(const RouteReport& r, std::ostream& out) {
  if (!r.Error.empty()) {
    out << "the game does not start: " << r.Error << "\n";
    return;
  }
  std::vector<int> ends, choices;
  for (size_t i = 0; i < r.Nodes.size(); ++i) {
    if (IsEnd(r.Nodes[i].Kind)) ends.push_back(static_cast<int>(i));
    if (r.Nodes[i].Kind == NodeKind::Choice) choices.push_back(static_cast<int>(i));
  }
  // Groups by kind in the order of the NodeKind enum, then by script and record. The node index
  // comes last so that several states of one choice list, which share a place, still have a fixed
  // order.
  const auto byPlace = [&](int a, int b) {
    const RouteNode &x = r.Nodes[static_cast<size_t>(a)], &y = r.Nodes[static_cast<size_t>(b)];
    return std::tie(x.Kind, x.Script, x.Pos, a) < std::tie(y.Kind, y.Script, y.Pos, b);
  };
  std::sort(ends.begin(), ends.end(), byPlace);
  std::sort(choices.begin(), choices.end(), byPlace);

  out << "Routes: " << Counted(ends.size(), "ending") << ", "
      << Counted(choices.size(), "choice state") << ", " << Counted(r.Segments, "run") << " ("
      << r.Merges << " merged into a state met before), " << Counted(r.Steps, "instruction")
      << (r.Complete ? "" : "; stopped before the end") << "\n";

  constexpr size_t kListed = 8;
  constexpr uint64_t kCountLimit = 1'000'000;
  out << "\nEndings\n";
  for (int id : ends) {
    const RouteNode& n = r.Nodes[static_cast<size_t>(id)];
    out << "  " << Describe(n);
    // Message number 0 stands for no page shown before the ending.
    if (n.MsgNo != 0) {
      out << ", after message " << n.MsgNo << " " << Quoted(n.MsgText);
    }
    uint64_t count = 0;
    const auto paths = PathsTo(r, id, kListed, count, kCountLimit);
    out << "\n    reached by " << (count >= kCountLimit ? "at least " : "") << count
        << (count == 1 ? " path" : " paths") << "\n";
    for (const RoutePath& p : paths) out << "      " << PathText(r, p) << "\n";
    if (count > paths.size()) out << "      ...\n";
  }

  out << "\nChoices\n";
  if (choices.empty()) out << "  (none)\n";
  // A multimap keeps equal keys in insertion order, so a choice's rows are listed in the order of
  // report.Edges.
  std::multimap<int, const RouteEdge*> rows;
  for (const RouteEdge& e : r.Edges) rows.emplace(e.From, &e);
  for (int id : choices) {
    const RouteNode& n = r.Nodes[static_cast<size_t>(id)];
    out << "  " << Describe(n) << (n.Detail.empty() ? "" : " (" + n.Detail + ")") << "\n";
    const auto [first, last] = rows.equal_range(id);
    for (auto it = first; it != last; ++it) {
      const RouteEdge& e = *it->second;
      out << "    row " << e.Row << " " << Quoted(RowText(r, id, e.Row)) << " -> "
          << Describe(r.Nodes[static_cast<size_t>(e.To)]) << " (scripts " << NumberList(e.Scripts)
          << ", " << Counted(e.Pages, "page") << ")\n";
    }
  }

  out << "\nMessages never shown\n";
  if (r.Unshown.empty()) out << "  (none)\n";
  for (const auto& [no, line] : r.Unshown) out << "  message " << no << " " << Quoted(line) << "\n";

  out << "\nGraphics shown\n";
  if (r.Graphics.empty()) out << "  (none)\n";
  for (int g : r.Graphics) {
    const auto entries = CgEntries(g);
    out << "  " << g << (entries.empty() ? "" : ": " + Joined(entries, ", ")) << "\n";
  }

  out << "\nSysVar cells set\n";
  if (r.SysVarsSet.empty()) out << "  (none)\n";
  for (const auto& [cell, values] : r.SysVarsSet) {
    const auto entries = SceneEntries(cell);
    out << "  s" << cell << " = " << NumberList(values)
        << (entries.empty() ? "" : ": " + Joined(entries, ", ")) << "\n";
  }

  out << "\nScripts entered\n  " << NumberList(r.Scripts) << "\n";

  out << "\nWarnings\n";
  if (r.Warnings.empty()) out << "  (none)\n";
  for (const RouteWarning& w : r.Warnings) {
    out << "  script " << w.Script << " record " << w.Pos << ": " << w.What
        << "\n    path: " << PathText(r, w.Path) << "\n";
  }
}

void WriteRoutesDot(const RouteReport& r, std::ostream& out) {
  out << "digraph routes {\n"
         "  graph [rankdir=TB, fontname=\"sans-serif\"];\n"
         "  node [fontname=\"sans-serif\", fontsize=10];\n"
         "  edge [fontname=\"sans-serif\", fontsize=9];\n";
  std::map<int, std::vector<size_t>> byScript;
  // Starts at 1 because node 0, the new game, is drawn on its own outside the script boxes.
  for (size_t i = 1; i < r.Nodes.size(); ++i) byScript[r.Nodes[i].Script].push_back(i);
  out << "  n0 [shape=circle, label=\"new game\"];\n";
  for (const auto& [script, nodes] : byScript) {
    // Graphviz draws a subgraph as a box only when its name begins with "cluster". A minus sign
    // cannot stand inside an unquoted DOT name, so a negative script number is replaced in the
    // name, while the label keeps the real one.
    out << "  subgraph cluster_script" << (script < 0 ? 0 : script) << " {\n    label=\"script "
        << script << "\";\n    style=rounded;\n";
    for (size_t i : nodes) {
      const RouteNode& n = r.Nodes[i];
      std::string label = Describe(n), shape = "box", color = "black";
      if (n.Kind == NodeKind::Choice) {
        shape = "diamond";
        label = "choice " + std::to_string(n.MsgNo) + "\nrecord " + std::to_string(n.Pos);
      } else if (n.Kind == NodeKind::Fault || n.Kind == NodeKind::Stuck) {
        color = "red";
      } else if (n.Kind == NodeKind::Loop || n.Kind == NodeKind::StepCap) {
        color = "orange";
      } else {
        // What remains are the title return and the halt, the endings that are neither faults nor
        // loops nor cut off.
        shape = "doubleoctagon";
      }
      if (IsEnd(n.Kind) && n.MsgNo != 0) {
        label += "\nafter " + std::to_string(n.MsgNo) + ": " + n.MsgText;
      }
      out << "    n" << i << " [shape=" << shape << ", color=" << color << ", label=\""
          << DotLabel(label) << "\"];\n";
    }
    out << "  }\n";
  }
  for (const RouteEdge& e : r.Edges) {
    // The run from the start has row 0 and so no row text; its label holds only the scripts and
    // the page count.
    std::string label = e.Row == 0
                            ? std::string()
                            : std::to_string(e.Row) + ": " + RowText(r, e.From, e.Row) + "\n";
    label += "scripts " + NumberList(e.Scripts) + ", " + Counted(e.Pages, "page");
    out << "  n" << e.From << " -> n" << e.To << " [label=\"" << DotLabel(label) << "\""
        << (e.Merged ? ", style=dashed" : "") << "];\n";
  }
  out << "}\n";
}

// Blocks until dot has ended. `error` is written only on failure.
bool RenderSvg(const std::string& dot, const fs::path& svg, std::string& error) {
  std::string pattern = (fs::temp_directory_path() / "torvane-routes-XXXXXX.dot").string();
  // The 4 is the length of ".dot", which mkstemps must leave alone. It replaces the X's in
  // pattern's own buffer, so the real file name can be read from `pattern` only after this call.
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) {
    error = "cannot make a temporary file";
    return false;
  }
  ::close(fd);
  const fs::path dotFile = pattern;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before dot is started to read it.
  std::ofstream(dotFile, std::ios::binary) << dot;
  const std::string svgName = svg.string(), dotName = dotFile.string();
  // The arguments go to dot directly, without a shell, so spaces or quotes in a path need no
  // escaping. The pointers borrow from svgName and dotName, which must outlive the spawn; the
  // final nullptr ends the list.
  std::vector<char*> argv = {const_cast<char*>("dot"),
                             const_cast<char*>("-Tsvg"),
                             const_cast<char*>("-o"),
                             const_cast<char*>(svgName.c_str()),
                             const_cast<char*>(dotName.c_str()),
                             nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "dot", nullptr, nullptr, argv.data(), environ);
  int status = 0;
  // Waiting comes before the removal below, since dot still needs its input file until it ends. It
  // also collects the child, which would otherwise stay behind as a zombie.
  if (spawned == 0) ::waitpid(pid, &status, 0);
  std::error_code ec;
  // Runs whether or not dot started, so no return below leaves the temporary file to clean up.
  // With `ec` a failed removal is ignored instead of throwing.
  fs::remove(dotFile, ec);
  if (spawned != 0) {
    error = "cannot run dot (the Debian package graphviz has it)";
    return false;
  }
  // A dot killed by a signal has no exit code, so WIFEXITED must be tested before WEXITSTATUS is
  // read.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "dot failed to render " + svgName;
    return false;
  }
  return true;
}

}  // namespace torvane::kit
