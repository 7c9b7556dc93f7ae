// torvane-kit routes: plays a game headless with the engine's own interpreter,
// from a new game, and at every choice tries every row, depth first. States
// met again are merged, so that a story whose branches rejoin is explored
// once from where they meet; what every path shows, sets and reaches is
// gathered into one report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace torvane::kit {

struct RouteOptions {
  // A path that runs this many instructions without ending is cut off.
  int64_t MaxStepsPerPath = 5'000'000;
  // Exploration stops after this many distinct choice states.
  int MaxChoiceStates = 20'000;
  // Draw every page, picture and fade as the player's engine does. The
  // explorer needs none of it (each picture is still decoded once, to find
  // the ones that fail); drawn or not, the report is the same.
  bool Draw = false;
};

// One choice taken on a path.
struct RouteStep {
  int Node = 0;  // the choice's node in RouteReport::Nodes
  int Row = 0;   // 1..4
};
using RoutePath = std::vector<RouteStep>;

enum class NodeKind {
  Start,    // the new game
  Choice,   // a choice list waiting for a row
  Title,    // back at the title: the title-menu instruction or script 1's TITLE
  Halt,     // the halt instruction
  Loop,     // a loop met again with the same variables, with no choice in it
  StepCap,  // cut off after RouteOptions::MaxStepsPerPath instructions
  Fault,    // the engine stopped with an error box
  Stuck,    // the engine waits for something no player can give
};

struct RouteNode {
  NodeKind Kind = NodeKind::Start;
  int Script = 0, Pos = 0;        // where the instruction lies
  int MsgNo = 0;                  // the choice list, or the last page shown before an end
  std::string MsgText;            // that page's first line, UTF-8
  std::string Detail;             // the error text of a fault, what a stuck engine waits in
  std::vector<std::string> Rows;  // a choice's rows, UTF-8
};

// The run from a node's row (or from the start) to the next node.
struct RouteEdge {
  int From = 0, Row = 0, To = 0;
  std::set<int> Scripts;  // scripts run on the way
  int Pages = 0;          // message pages shown on the way
  bool Merged = false;    // `To` had been explored from another path
};

struct RouteWarning {
  std::string What;
  int Script = 0, Pos = 0;
  RoutePath Path;  // the choices that reach it
  // An instruction that faults, or a game that cannot go on; an endless
  // loop or a path cut off is reported without being one.
  bool Fault = false;
};

struct RouteReport {
  std::vector<RouteNode> Nodes;  // node 0 is the start
  std::vector<RouteEdge> Edges;
  // Message number -> first line of the pages never shown on any path
  // (choice lists count as shown when they are offered).
  std::map<int, std::string> Unshown;
  std::set<int> Shown;
  std::set<int> Graphics;                   // every graphic loaded
  std::map<int, std::set<int>> SysVarsSet;  // cell -> values stored
  std::set<int> Scripts;                    // every script entered
  std::vector<RouteWarning> Warnings;       // in the order found
  int64_t Steps = 0;                        // instructions run in all
  int Segments = 0;                         // runs from a row to the next node
  int Merges = 0;                           // arrivals at a choice state met before
  bool Complete = true;                     // false when MaxChoiceStates stopped it
  std::string Error;                        // the game could not be started at all
};

RouteReport ExploreRoutes(const std::filesystem::path& gameDir, const RouteOptions& options = {});

// Up to `limit` choice paths from the start to node `to`, and how many there
// are in all. Paths through a loop back to a choice already on the path are
// not counted; in a graph with such loops the count stops at `countLimit`.
std::vector<RoutePath> PathsTo(const RouteReport& report, int to, size_t limit, uint64_t& count,
                               uint64_t countLimit = 1'000'000);

// What fails `check --routes`, one line each: a start that failed, pages never
// shown, faults with the path that reaches them, an unfinished exploration.
std::vector<std::string> RouteFindings(const RouteReport& report);

// The listing an author reads: endings with the choices that reach them,
// choices, unshown pages, graphics with the album entries they unlock, SysVar
// cells, scripts and warnings.
void WriteRoutes(const RouteReport& report, std::ostream& out);
// The graph of choices and endings, grouped by script, as Graphviz DOT.
void WriteRoutesDot(const RouteReport& report, std::ostream& out);
// Renders DOT text to an SVG file with the `dot` program; false and `error`
// when it cannot.
bool RenderSvg(const std::string& dot, const std::filesystem::path& svg, std::string& error);

}  // namespace torvane::kit
