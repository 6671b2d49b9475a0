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
// --min-cells says otherwise. One cell: measured on the quality cases
// (bench/quality_cases.py), a minimum of 2 to 4 gives the lightest leaves
// more than their share, so more sibling pairs are drawn the wrong way
// round (on 10,000 lognormal leaves 2.2% at 1, 5.5% at 2, 12.3% at 4), and
// equal-weight trees, whose leaves all get the same cells, do not change.
constexpr int kDefaultMinCells = 1;

// Without --discretisation the command takes the larger of two
// discretisations, each the largest whose map has at most so many cells
// (leaves after weighting):
//  - one of at most kMaxDiscretisation within kCellBudget cells, the plugin's
//    default wherever that fits, so small trees look as they did;
//  - one of any size within kCellsPerLeaf cells a leaf on average (and
//    kCellBudget). With weights spread over orders of magnitude the lightest
//    leaves of a discretisation of 100 round to no cell and take the one
//    minimum cell each, so siblings of weights 1 and 2 are drawn alike: a
//    finer one gives them cells in proportion. On 10,000 leaves of lognormal
//    weights (sigma 1.5) 100 gives 11,750 cells and 29% of the sibling pairs
//    that differ twofold the wrong way round; 20 cells a leaf, 200,000 cells
//    capped at the budget, brings that to about 2%. Cells a leaf, not a
//    floor of cells a map: every inner region's band runs along its whole
//    outline, so a few leaves under a deep tree given thousands of cells
//    would cost far more than the cells say.
// Memory grows with the cells and with the inner regions' bands: a random
// tree of 100,000 equal leaves takes 2.8 GiB at one cell a leaf and 4.6 GiB
// at two, so at 160,000 cells such a tree stays within 4 GiB. The bands of
// a deep equal-weight tree take a share of the map that shrinks with the
// cells a leaf: 40,000 installed files (paths under /usr) leave their
// leaves 67.7% of the map at 3 cells a leaf (120,000 cells, the most within
// 150,000) and 70.1% at 4, which 160,000 allows.
constexpr unsigned long long kCellBudget = 160000;
constexpr int kMaxDiscretisation = 100;
constexpr unsigned long long kCellsPerLeaf = 20;

// Leaves beyond which the lightest are grouped (aggregate.h), unless
// --max-leaves says otherwise. 100,000 leaves take about half a minute on
// two cores, 200,000 about a minute (bench/scaling), and no reader tells a
// hundred thousand regions apart.
constexpr size_t kDefaultMaxLeaves = 100000;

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
  double memory = -1;  // the plugin's memory budget in bytes; -1: tool/memory.h's default, 0: none
  std::string links;
  int tries = 10;
  bool keepChains = false;               // draw single-child chains level by level
  size_t maxLeaves = kDefaultMaxLeaves;  // 0: every leaf drawn
  bool fit = true;                       // fit leaf areas to weight after the relaxation
  ColourScheme colour = ColourScheme::Branch;
  bool smooth = true;  // SVG and PNG outlines as smooth curves (tool/smooth.h)
  int width = 1200;
  int dpi = 96;  // PNG pixels per 96 page pixels
  bool geoRaw = false;
  // GeoJSON latitude linear in y, for views of plain longitude and latitude.
  bool geoLinear = false;
  // Layout JSON with every property the run wrote, glyph data included.
  bool allProperties = false;
  bool quiet = false;
  bool verbose = false;  // the plugin's stage and notes streams on standard error
  std::string logFile;   // where the plugin's streams are kept; empty: nowhere
  bool listPlugins = false;
  std::string pluginDir;
  bool exitNow = false;  // --help or --version was answered
};

// `out` receives --help and --version texts.
Options parseCommandLine(int argc, char** argv, std::ostream& out);

// The discretisation of a run on `graph` (leaf weights in "size"):
// --discretisation when given, else the larger of the largest up to
// kMaxDiscretisation whose map has at most `budget` cells as the plugin
// counts them (host/leafcells.h) and the largest of any size within
// kCellsPerLeaf cells a leaf and `budget`; at least 1.
int discretisationFor(orv::Graph* graph, const Options& o, unsigned long long budget = kCellBudget);

}  // namespace tessarea

#endif
