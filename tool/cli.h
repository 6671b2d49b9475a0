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

#include "tool/readers.h"

namespace tessarea {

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
  int discretisation = 100;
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

}  // namespace tessarea

#endif
