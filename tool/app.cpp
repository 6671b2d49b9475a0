#include "tool/app.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "host/dataset.h"
#include "host/graphtests.h"
#include "host/plugin.h"
#include "tool/chains.h"
#include "tool/cli.h"
#include "tool/colours.h"
#include "tool/html_writer.h"
#include "tool/links.h"
#include "tool/map.h"
#include "tool/output.h"
#include "tool/plugins.h"
#include "tool/png_writer.h"
#include "tool/progress.h"
#include "tool/text.h"
#include "tool/writers.h"

namespace tessarea {

namespace {

using DepthColouringEntry = void (*)(orv::Graph* graph, orv::Graph* tree, unsigned root,
                                     const orv::Color* rootColour, const orv::StageLog* log);

// The graph the plugin runs on: node n is tree node n, edges parent to
// child in each node's child order, "viewLabel" the names, "size" the leaf
// weights. `edges` receives the tree's edges.
std::unique_ptr<orv::Graph> buildGraph(const InputTree& tree, std::vector<orv::edge>& edges) {
  std::unique_ptr<orv::Graph> g(orv::newGraph());
  for (uint32_t n = 0; n < tree.size(); ++n) g->addNode();
  for (uint32_t n = 0; n < tree.size(); ++n)
    for (uint32_t c : tree.children[n]) edges.push_back(g->addEdge(orv::node(n), orv::node(c)));
  orv::StringProperty* label = g->getLocalProperty<orv::StringProperty>("viewLabel");
  orv::DoubleProperty* size = g->getLocalProperty<orv::DoubleProperty>("size");
  const std::vector<double> weight = tree.subtreeWeights();
  for (uint32_t n = 0; n < tree.size(); ++n) {
    label->setNodeValue(orv::node(n), tree.name[n]);
    if (tree.isLeaf(n)) size->setNodeValue(orv::node(n), weight[n]);
  }
  return g;
}

// `text` as one line that a terminal shows as it is: invalid UTF-8 becomes
// U+FFFD, and control characters (line ends, escape sequences, C1 codes)
// are written as \n, \r, \t or \xHH.
// What the user reads when the plugin refused or failed the map. The tree
// test passed before the run, so a refusal is the plugin's leaf limit, which
// a coarser discretisation avoids; anything else is the plugin's own reason.
std::string failureText(const std::string& why) {
  if (why.rfind("the weighting would make", 0) == 0)
    return "the weighted tree needs more cells than the plugin can place; lower --discretisation";
  return "the plugin could not draw the map: " + (why.empty() ? std::string("no reason given") : why);
}

std::string oneLine(const std::string& text) {
  const std::string valid = validUtf8(text);
  std::string out;
  for (size_t i = 0; i < valid.size(); ++i) {
    const unsigned char c = valid[i];
    const bool c1 = c == 0xC2 && i + 1 < valid.size() && (unsigned char)valid[i + 1] < 0xA0;
    if (c >= 0x20 && c != 0x7F && !c1) {
      out += char(c);
      continue;
    }
    const unsigned code = c1 ? (unsigned char)valid[++i] : c;
    static const char hex[] = "0123456789abcdef";
    out += code == '\n'   ? "\\n"
           : code == '\r' ? "\\r"
           : code == '\t' ? "\\t"
                          : std::string("\\x") + hex[code >> 4] + hex[code & 15];
  }
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("cannot read " + path);
  std::string text = readStream(in);
  if (in.bad()) throw FileError("cannot read " + path + ": " + std::strerror(errno));
  return text;
}

template <typename F>
F entryPoint(const char* symbol) {
  void* p = pluginEntry(symbol);
  if (!p) throw FileError(std::string("the loaded Tessarea plugin has no entry point ") + symbol);
  return reinterpret_cast<F>(p);
}

// Writes `out`'s document into `file`, in pieces, and flushes it to disk.
void render(const MapData& map, const Output& out, const Options& o, const std::vector<orv::Color>& fill,
            OutputFile& file) {
  TextSink sink([&file](const std::string& piece) { file.append(piece); });
  switch (out.format) {
    case OutputFormat::Svg:
      writeSvg(map, fill, o.width, sink);
      break;
    case OutputFormat::GeoJson:
      writeGeoJson(map, o.geoRaw, sink);
      break;
    case OutputFormat::Layout:
      writeLayoutJson(map, sink);
      break;
    case OutputFormat::Html:
      writeHtml(map, fill, o.width, sink.text());
      break;
    case OutputFormat::Png:
      sink.text() = pngImage(map, fill, o.width, o.dpi);
      break;
  }
  sink.finish();
  file.finish();
}

int run(const Options& o) {
  const auto started = std::chrono::steady_clock::now();
  const bool timed = !o.quiet && isatty(STDERR_FILENO);
  auto say = [&](const std::string& line) {
    if (!o.quiet) std::cerr << "tessarea: " << line << std::endl;
  };
  const std::vector<std::string> folders = pluginFolders(o.pluginDir);
  loadPlugins(folders, std::cerr);
  orv::PluginLister* lister = orv::PluginLister::instance();
  if (o.listPlugins) {
    for (const auto& name : lister->availablePlugins()) {
      const orv::Plugin* p = lister->pluginInformation(name);
      std::cout << p->name() << "\t" << p->category() << "\t" << p->group() << "\n";
    }
    return 0;
  }
  if (!lister->pluginExists("Tessarea")) {
    std::string where;
    for (const auto& f : folders) where += (where.empty() ? "" : ", ") + f;
    throw FileError("cannot find the Tessarea plugin (libtessarea.so) in " + where +
                    "; name its folder with --plugins");
  }

  ReadResult input = readInput(o.input, o.from, o.read);
  InputTree& tree = input.tree;
  say("reading " + (o.input == "-" ? std::string("standard input") : o.input) + " as " + input.how);
  if (input.skipped)
    say("warning: " + std::to_string(input.skipped) + " entries could not be read and were skipped");
  // Opened now, after the input is read (a folder being mapped does not see
  // them) and before the layout, so that an output that cannot be written
  // is reported before the work; committed together only once every output
  // is complete.
  std::vector<OutputFile> files;
  for (const Output& out : o.outputs) files.emplace_back(out.path);

  if (!o.links.empty()) {
    std::vector<Link> links = readLinks(readFile(o.links), o.links, tree);
    double before = 0, after = 0;
    bool ordered;
    {
      ProgressRouter router(o.quiet, timed);
      std::srand(666);
      ordered = orderByLinks(tree, links, unsigned(o.tries),
                             entryPoint<OrderTreeEntry>("tessarea_order_tree"), router.log(), before, after);
    }
    if (!ordered) throw InputError("the links could not be used to order the tree (see the note above)");
    char line[160];
    std::snprintf(line, sizeof line, "link cost %.6g before ordering, %.6g after (%zu links)", before, after,
                  links.size());
    say(line);
  }

  // After the links, which name nodes as the input has them.
  if (!o.keepChains) {
    const size_t before = tree.size();
    if (const size_t runs = mergeChains(tree))
      say("merged " + std::to_string(runs) + " single-child chain" + (runs == 1 ? "" : "s") + ", " +
          std::to_string(before - tree.size()) + (before - tree.size() == 1 ? " node" : " nodes") +
          " fewer (--keep-chains keeps them)");
  }

  std::vector<orv::edge> edges;
  std::unique_ptr<orv::Graph> graph = buildGraph(tree, edges);
  if (!orv::TreeTest::isTree(graph.get())) throw InputError(o.input + ": not a tree");
  orv::DataSet params;
  const int discretisation = discretisationFor(graph.get(), o);
  if (!o.discretisation)
    say("discretisation " + std::to_string(discretisation) + ": " +
        std::to_string(orv::weightedLeafCount(graph.get(), graph->getProperty<orv::DoubleProperty>("size"),
                                              {o.weighting, discretisation, o.minCells})) +
        " cells (budget " + std::to_string(kCellBudget) + ")");
  params.set("discretisation", discretisation);
  params.set("weighting", std::string(orv::leafWeightingName(o.weighting)));
  params.set("mincells", o.minCells);
  if (o.cleanup) params.set("cleanup", true);
  if (o.fit) params.set("fitareas", true);
  bool ran;
  std::string why;
  {
    ProgressRouter router(o.quiet, timed);
    orv::AlgorithmContext context(graph.get(), &params, nullptr);
    context.log = router.log();
    context.errorMessage = &why;
    std::unique_ptr<orv::Plugin> plugin(lister->getPluginObject("Tessarea", &context));
    auto* algorithm = dynamic_cast<orv::Algorithm*>(plugin.get());
    ran = algorithm && algorithm->check(why) && algorithm->run();
  }
  if (!ran) throw InputError(o.input + ": " + failureText(why));

  MapData map(tree, graph.get());
  std::vector<orv::Color> fill;
  switch (o.colour) {
    case ColourScheme::Branch:
      fill = branchColours(map);
      break;
    case ColourScheme::None:
      fill = plainColours(map);
      break;
    case ColourScheme::Depth: {
      orv::Graph* treeView = graph->addSubGraph("tessarea input tree");
      for (uint32_t n = 0; n < tree.size(); ++n) treeView->addNode(orv::node(n));
      for (orv::edge e : edges) treeView->addEdge(e);
      const orv::Color rootColour(235, 235, 235, 255);
      ProgressRouter router(o.quiet, false);
      const orv::StageLog log = router.log();
      entryPoint<DepthColouringEntry>("tessarea_depth_colouring")(graph.get(), treeView, tree.root,
                                                                  &rootColour, &log);
      fill = viewColours(map);
      break;
    }
  }

  std::string written;
  for (size_t k = 0; k < o.outputs.size(); ++k) {
    const Output& out = o.outputs[k];
    if (o.defaultOutput) say("no -o given: writing " + out.path + " here");
    render(map, out, o, fill, files[k]);
    written += (written.empty() ? "" : ", ") + (out.path == "-" ? std::string("standard output") : out.path);
  }
  for (OutputFile& f : files) f.commit();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char summary[64];
  std::snprintf(summary, sizeof summary, " in %.2f s", seconds);
  say(std::to_string(tree.size()) + " nodes, " + std::to_string(tree.leafCount()) + " leaves, wrote " +
      written + summary);
  return 0;
}

}  // namespace

int runCommand(int argc, char** argv) {
  // An error is one line, whatever names and paths it quotes.
  auto fail = [](const std::exception& e, int status) {
    std::cerr << "tessarea: " << oneLine(e.what()) << std::endl;
    return status;
  };
  try {
    Options o = parseCommandLine(argc, argv, std::cout);
    if (o.exitNow) return 0;
    return run(o);
  } catch (const UsageError& e) {
    return fail(e, 2);
  } catch (const InputError& e) {
    return fail(e, 1);
  } catch (const FileError& e) {
    return fail(e, 3);
  }
}

}  // namespace tessarea
