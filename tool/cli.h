// The command line of tessarea.
//
//   tessarea INPUT [-o OUTPUT]... [options]
//
// parseCommandLine turns the arguments into Options or throws UsageError;
// --help and --version print and set `exitNow`. Every check that needs no
// file (formats, numbers, the output extensions) happens here, so a usage
// error never costs a run.
#ifndef TESSAREA_TOOL_CLI_H
#define TESSAREA_TOOL_CLI_H

#include <string>
#include <vector>

#include "host/graph.h"
#include "host/leafcells.h"
#include "tool/readers.h"

namespace tessarea {

// The fewest cells of a leaf under the proportional weighting, unless
// --min-cells says otherwise. One cell for now: the least that keeps every
// leaf on the map; how many more the border bands need is to be measured.
constexpr int kDefaultMinCells = 1;

// Without --discretisation the command takes the largest discretisation, at
// most kMaxDiscretisation, whose map has at most kCellBudget cells (leaves
// after weighting). Memory grows with the cells and with the inner regions'
// bands: a random tree of 100,000 equal leaves takes 2.8 GiB at one cell a
// leaf and 4.6 GiB at two, so at 150,000 cells such a tree stays
// within 4 GiB, and a 100,000-leaf tree of lognormal weights keeps the full
// discretisation (136,000 cells). Trees of up to some thousand leaves stay
// below the budget and keep the plugin's default.
constexpr unsigned long long kCellBudget = 150000;
constexpr int kMaxDiscretisation = 100;

enum class OutputFormat { Svg, GeoJson, Layout, Html, Png };
enum class ColourScheme { Branch, Depth, None };

struct Output {
  std::string path;  // "-" for standard output
  OutputFormat format;
};

struct Options {
  std::string input;
  std::vector<Output> outputs;
  bool defaultOutput = false;  // no -o: INPUT's base name with .svg, here
  Format from = Format::Auto;
  ReadOptions read;
  int discretisation = 0;  // 0: the largest within kCellBudget
  orv::LeafWeighting weighting = orv::LeafWeighting::Proportional;
  int minCells = kDefaultMinCells;
  bool cleanup = false;
  std::string links;
  int tries = 10;
  bool keepChains = false;  // draw single-child chains level by level
  ColourScheme colour = ColourScheme::Branch;
  int width = 1200;
  int dpi = 96;  // PNG pixels per 96 page pixels
  bool geoRaw = false;
  bool quiet = false;
  bool listPlugins = false;
  std::string pluginDir;
  bool exitNow = false;  // --help or --version was answered
};

// `out` receives --help and --version texts.
Options parseCommandLine(int argc, char** argv, std::ostream& out);

// The discretisation of a run on `graph` (leaf weights in "size"):
// --discretisation when given, else the largest up to kMaxDiscretisation
// whose map has at most `budget` cells as the plugin counts them
// (host/leafcells.h), else 1.
int discretisationFor(orv::Graph* graph, const Options& o, unsigned long long budget = kCellBudget);

}  // namespace tessarea

#endif
