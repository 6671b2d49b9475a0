#include "tool/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <ostream>

#include "tool/errors.h"
#include "tool/memory.h"
#include "tool/png_writer.h"
#include "tool/suggest.h"

namespace tessarea {

namespace {

const char* kFooter = R"(Inputs (--from, default: detected from the extension, then the content):
  json    nested {"name", "children": [...], "value"} (also "size"; a parent's
          own value is ignored when it has children: the map sums its leaves),
          a flat list of {"id", "parentId" or "parent", ...} (the root has
          none, null or ""), or ncdu's JSON export (apparent sizes)
  csv     a header, then a table of nodes ("id" and "parentId" or "parent"
          columns, exactly one root) or a "path" column of paths
  du      SIZE<TAB>PATH lines:  du -ab DIR | tessarea - -o map.svg
  newick  one tree; leaves weigh 1 unless --weight length
  nexus   a file that starts with #NEXUS: the first tree of its TREES block
          (--tree NAME or N for another), leaves named through TRANSLATE
  dir     a folder, walked without following symbolic links; files weigh
          their apparent size
  Path inputs with several top-level entries get one root named after the
  input; paths that share a prefix are rooted at their deepest common
  folder (du -ab ~/src roots at src). A leaf without a weight weighs 0
  when other leaves have one, and every leaf weighs 1 when none has.

Outputs (-o, the format from the extension, or --to):
  .svg      the map: regions, border bands, outlines and labels
  .geojson  RFC 7946 features: one polygon per node, one line per label,
            undistorted on Web Mercator maps (--geo-linear, --geo-raw)
  .json     layout JSON: every node's outline, band, label, centroid, area
            and colour (--all-properties: every property the run wrote)
  .html     an interactive page (pan, zoom, hover, click, search), all inline
  .png      the SVG's picture as an image, --width * --dpi / 96 pixels wide

Exit status: 0 success, 1 bad input data (including not a tree),
2 usage error, 3 a file that cannot be read or written; 130, 143, 129
stopped by SIGINT, SIGTERM, SIGHUP (no temporary file is left).)";

bool formatOfWord(const std::string& word, OutputFormat& f) {
  const std::pair<const char*, OutputFormat> words[] = {{"svg", OutputFormat::Svg},
                                                        {"geojson", OutputFormat::GeoJson},
                                                        {"json", OutputFormat::Layout},
                                                        {"html", OutputFormat::Html},
                                                        {"png", OutputFormat::Png}};
  for (const auto& [w, format] : words)
    if (word == w) {
      f = format;
      return true;
    }
  return false;
}

// --to names the format of every output; an extension that names another
// format contradicts it (a PNG named .svg would fool whoever opens it).
OutputFormat outputFormatFor(const std::string& path, const std::string& to) {
  const auto dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  OutputFormat byExtension, byTo;
  const bool known = path != "-" && formatOfWord(ext, byExtension);
  if (!to.empty()) {
    if (!formatOfWord(to, byTo))
      throw UsageError("--to takes svg, geojson, json, html or png, not " + inQuotes(to));
    if (known && byExtension != byTo)
      throw UsageError("the output " + inQuotes(path) + " has the extension ." + ext + " but --to says " +
                       to);
    return byTo;
  }
  if (path == "-") throw UsageError("-o - (standard output) needs --to svg, geojson, json, html or png");
  if (known) return byExtension;
  throw UsageError("cannot tell the format of the output " + inQuotes(path) +
                   " from its extension: use .svg, .geojson, .json, .html or .png, or --to");
}

}  // namespace

Options parseCommandLine(int argc, char** argv, std::ostream& out) {
  Options o;
  CLI::App app{"tessarea: draw a rooted tree as a map", "tessarea"};
  app.footer(kFooter);
  std::vector<std::string> outputs;
  std::string to, from, colour = "branch", delimiter = "/";
  // Numbers are read here, after parsing, so that a bad one is named in
  // plain words (wholeNumber).
  std::string discretisation, minCells, tries, width, dpi, maxLeaves;
  app.add_option("INPUT", o.input, "A file, - for standard input, or a folder");
  // One file per -o: "-o m.svg INPUT" must not take INPUT for a second output.
  app.add_option("-o,--output", outputs, "Output file (repeatable); - for standard output")
      ->type_name("OUTPUT")
      ->allow_extra_args(false);
  app.add_option("--to", to, "Output format: svg, geojson, json, html, png (needed for -o -)")
      ->type_name("FORMAT");
  app.add_option("--from", from, "Input format: json, csv, du, newick, nexus, ncdu, dir")
      ->type_name("FORMAT");
  app.add_option("--tree", o.read.tree,
                 "NEXUS: the tree to draw, by name or number from 1 (default the first)")
      ->type_name("NAME|N");
  app.add_option("--weight", o.read.weightField, "Weight field (default: value, size, weight)")
      ->type_name("FIELD");
  app.add_option("--name", o.read.nameField, "Name field (default: name, then id)")->type_name("FIELD");
  app.add_option("--delimiter", delimiter, "Delimiter of CSV path columns (default /)")->type_name("C");
  app.add_option("--discretisation", discretisation,
                 "Cells of the heaviest leaf (default: the most, up to 100, within the cell budget)")
      ->type_name("N");
  std::string weighting = "proportional";
  app.add_option("--weighting", weighting, "Cells per leaf: proportional or affine (default proportional)")
      ->type_name("RULE");
  app.add_option("--min-cells", minCells, "Fewest cells of a leaf when proportional (default 1)")
      ->type_name("N");
  std::string maxInput;
  app.add_option("--max-input", maxInput,
                 "Largest input read, as 800M or 8G (default an eighth of the memory, at most 1G)")
      ->type_name("SIZE");
  app.add_flag("--cleanup", o.cleanup,
               "Remove the plugin's working graphs after the run (the outputs stay the same: they show "
               "only the tree's nodes)");
  std::string memory;
  app.add_option("--memory", memory,
                 "Memory the map may take: 512M, 4G, 0 for no limit (default half the available)")
      ->type_name("SIZE");
  app.add_option("--links", o.links, "Link edges (JSON or CSV) that child ordering brings together")
      ->type_name("FILE");
  app.add_option("--tries", tries, "Tries per layer of the child ordering (default 10)")->type_name("N");
  app.add_flag("--keep-chains", o.keepChains,
               "Draw every level of a single-child chain (default: one region named by the path)");
  app.add_option("--max-leaves", maxLeaves,
                 "Group the lightest leaves of a parent as \"(k more)\" beyond N leaves; 0: never (default " +
                     std::to_string(kDefaultMaxLeaves) + ")")
      ->type_name("N");
  app.add_flag("--fit,!--no-fit", o.fit,
               "Fit leaf areas to their weights after the relaxation (default), or leave them as relaxed");
  app.add_option("--colour,--color", colour, "Colour scheme: branch, depth, none (default branch)")
      ->type_name("SCHEME");
  app.add_flag("--smooth,!--no-smooth", o.smooth,
               "SVG and PNG borders as smooth curves (default) or as the exact polygons");
  app.add_option("--width", width, "SVG width in pixels (default 1200)")->type_name("PX");
  app.add_option("--dpi", dpi, "PNG resolution: pixels per 96 SVG pixels (default 96)")->type_name("N");
  CLI::Option* geoRaw =
      app.add_flag("--geo-raw", o.geoRaw, "GeoJSON in layout units instead of longitude and latitude");
  app.add_flag("--geo-linear", o.geoLinear,
               "GeoJSON latitude linear in y, for unprojected views (default: undistorted in Web Mercator)")
      ->excludes(geoRaw);
  app.add_flag("--all-properties", o.allProperties,
               "Layout JSON with every property the run wrote, glyph data included (much larger)");
  app.add_flag("-q,--quiet", o.quiet, "No progress and no summary");
  app.add_flag("-v,--verbose", o.verbose, "Show the plugin's stage lines and notes on standard error");
  app.add_option("--log", o.logFile, "Keep the plugin's stage lines and notes in FILE")->type_name("FILE");
  app.add_flag("--list-plugins", o.listPlugins, "List the plugins found and exit");
  app.add_option("--plugins", o.pluginDir, "Folder to load plugins from (also TESSAREA_PLUGIN_PATH)")
      ->type_name("DIR");
  app.set_version_flag("--version", std::string("tessarea ") + TESSAREA_VERSION);
  try {
    checkArguments(app, argc, argv);
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    o.exitNow = true;
    return o;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    o.exitNow = true;
    return o;
  } catch (const CLI::ParseError& e) {
    throw UsageError(std::string(e.what()) + " (see --help)");
  }
  if (o.listPlugins) return o;
  if (o.input.empty()) throw UsageError("an INPUT is needed (see --help)");
  if (!discretisation.empty()) o.discretisation = wholeNumber("--discretisation", discretisation, 1);
  if (!minCells.empty()) o.minCells = wholeNumber("--min-cells", minCells, 1);
  if (!tries.empty()) o.tries = wholeNumber("--tries", tries, 0);
  if (!maxLeaves.empty()) o.maxLeaves = size_t(wholeNumber("--max-leaves", maxLeaves, 0));
  if (!width.empty()) o.width = wholeNumber("--width", width, 16, 100000);
  if (!dpi.empty()) o.dpi = wholeNumber("--dpi", dpi, 1, 9600);
  if (!from.empty() && !parseFormat(from, o.from))
    throw UsageError("--from takes json, csv, du, newick, nexus, ncdu or dir, not " + inQuotes(from));
  if (delimiter.size() != 1) throw UsageError("--delimiter takes one character, not " + inQuotes(delimiter));
  o.read.delimiter = delimiter[0];
  if (!maxInput.empty() && (!parseSize(maxInput, o.read.maxInput) || o.read.maxInput == 0))
    throw UsageError("--max-input takes a size such as 800M or 8G, not \"" + maxInput + "\"");
  if (!memory.empty()) o.memory = parseMemorySize(memory);
  if (!orv::parseLeafWeighting(weighting, o.weighting))
    throw UsageError("--weighting takes proportional or affine, not " + inQuotes(weighting));
  if (colour == "branch")
    o.colour = ColourScheme::Branch;
  else if (colour == "depth")
    o.colour = ColourScheme::Depth;
  else if (colour == "none")
    o.colour = ColourScheme::None;
  else
    throw UsageError("--colour takes branch, depth or none, not " + inQuotes(colour));
  if (outputs.empty()) {
    o.defaultOutput = true;
    outputs.push_back(inputBaseName(o.input) + ".svg");
  }
  int toStdout = 0;
  for (const auto& path : outputs) {
    o.outputs.push_back({path, outputFormatFor(path, to)});
    toStdout += path == "-";
  }
  if (toStdout > 1) throw UsageError("only one output can go to standard output");
  for (const Output& out : o.outputs)
    if (out.format == OutputFormat::Png) {
      const std::string problem = pngSizeProblem(o.width, o.dpi);
      if (!problem.empty()) throw UsageError(problem);
      break;
    }
  return o;
}

int discretisationFor(orv::Graph* graph, const Options& o, unsigned long long budget) {
  if (o.discretisation > 0) return o.discretisation;
  const orv::DoubleProperty* weights = graph->getProperty<orv::DoubleProperty>("size");
  const int standard =
      orv::largestDiscretisation(graph, weights, {o.weighting, kMaxDiscretisation, o.minCells}, budget);
  unsigned long long leaves = 0;
  for (orv::node n : graph->nodes()) leaves += graph->outdeg(n) == 0;
  const unsigned long long target = std::min(budget, kCellsPerLeaf * leaves);
  // The heaviest leaf alone takes the discretisation's cells: no finer one
  // can fit the target.
  const int finest = int(std::min<unsigned long long>(target, 1u << 30));
  const int fine =
      orv::largestDiscretisation(graph, weights, {o.weighting, std::max(finest, 1), o.minCells}, target);
  return std::max(standard, fine);
}

}  // namespace tessarea
