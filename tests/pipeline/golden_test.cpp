// The whole pipeline on one fixed map, tests/data/golden/atlas.json (30
// leaves, three levels, mixed weights, labels), against atlas.expected beside
// it: the complete standard output and every output property, exactly. Any
// change to what the plugin draws shows up here, named by property and node.
//
// With TESSAREA_REGENERATE_GOLDEN=1 in the environment the test rewrites
// atlas.expected from this build instead of comparing; scripts/regenerate-golden
// does that, for a change whose new output is intended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/property.h"
#include "tests/pipeline/catalogue.h"
#include "tests/pipeline/finished_run.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

const std::string kGoldenDir = std::string(TESSAREA_SOURCE_DIR) + "/tests/data/golden/";

// A nested JSON tree ({"name", "children": [...], "value"}) as a graph: nodes
// in pre-order of the document, children in document order, "viewLabel" from
// "name" and "size" from "value".
Graph* readNested(const std::string& path) {
  std::ifstream in(path);
  const nlohmann::json doc = nlohmann::json::parse(in);
  Graph* g = newGraph();
  auto* labels = g->getProperty<StringProperty>("viewLabel");
  auto* sizes = g->getProperty<DoubleProperty>("size");
  struct Job {
    const nlohmann::json* item;
    node parent;
  };
  std::vector<Job> stack{{&doc, node()}};
  while (!stack.empty()) {
    const Job job = stack.back();
    stack.pop_back();
    const node n = g->addNode();
    if (job.parent.isValid()) g->addEdge(job.parent, n);
    labels->setNodeValue(n, job.item->value("name", ""));
    if (job.item->contains("value")) sizes->setNodeValue(n, (*job.item)["value"].get<double>());
    if (!job.item->contains("children")) continue;
    const nlohmann::json& kids = (*job.item)["children"];
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({&*it, n});
  }
  return g;
}

// The standard output, one line per line of text, then the catalogue.
std::vector<catalogue::Line> observe(Graph* g, const std::vector<node>& treeNodes, const std::string& out) {
  std::vector<catalogue::Line> lines;
  std::istringstream in(out);
  std::string line;
  for (unsigned k = 1; std::getline(in, line); ++k) lines.push_back({"stdout " + std::to_string(k), line});
  lines.push_back({"stdout ends with a line end", out.empty() || out.back() == '\n' ? "yes" : "no"});
  for (catalogue::Line& l : catalogue::dump(g, treeNodes)) lines.push_back(std::move(l));
  return lines;
}

std::vector<catalogue::Line> readExpected(const std::string& path) {
  std::ifstream in(path);
  std::vector<catalogue::Line> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    lines.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
  }
  return lines;
}

std::string indented(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += "  " + l + "\n";
  return text;
}

// Compares `got` with the expectation in `file` (tests/data/golden/), or, with
// TESSAREA_REGENERATE_GOLDEN set, rewrites the file from `got`.
void expectGolden(const std::string& file, const std::vector<catalogue::Line>& got, const Graph* labels) {
  const std::string expectedPath = kGoldenDir + file;
  if (std::getenv("TESSAREA_REGENERATE_GOLDEN")) {
    std::ofstream out(expectedPath);
    out << "# The expected result of the whole pipeline (see tests/pipeline/golden_test.cpp and\n"
           "# tests/pipeline/catalogue.h). Written by scripts/regenerate-golden. Do not edit by hand.\n";
    for (const catalogue::Line& l : got) out << l.key << '\t' << l.value << '\n';
    ASSERT_TRUE(out.good()) << "could not write " << expectedPath;
    std::cout << "REWROTE " << expectedPath << " (" << got.size() << " lines)\n";
    return;
  }
  const std::vector<catalogue::Line> want = readExpected(expectedPath);
  ASSERT_FALSE(want.empty()) << "no expectation in " << expectedPath;
  const std::vector<std::string> diff = catalogue::differences(want, got, labels);
  EXPECT_TRUE(diff.empty()) << "the map behind " << file << " changed (got, expected):\n"
                            << indented(diff)
                            << "If every one of these changes is intended, run scripts/regenerate-golden "
                               "and commit the new expectation with the change.";
}

}  // namespace

TEST(Golden, AtlasMatchesItsExpectedOutputExactly) {
  std::unique_ptr<Graph> g(readNested(kGoldenDir + "atlas.json"));
  const pipeline::FinishedRun run = pipeline::runMap(g.get());
  ASSERT_TRUE(run.ok);
  expectGolden("atlas.expected", observe(g.get(), run.inputNodes, run.out), g.get());
}

// Atlas is small; this map reaches what only bigger ones do (a curve of
// order 5, long borders, many merges, labels of big regions), property by
// property through digests.
TEST(Golden, ARandomMapOfThreeThousandLeavesMatchesItsDigests) {
  std::unique_ptr<Graph> g(testing_trees::randomTree(3000, 2026, false));
  const pipeline::FinishedRun run = pipeline::runMap(g.get());
  ASSERT_TRUE(run.ok);
  expectGolden("random3000.expected", catalogue::perProperty(observe(g.get(), run.inputNodes, run.out)), nullptr);
}

// Two runs on the same input in one process, with another map drawn between
// them, give the same bits everywhere: no stage keeps state from run to run
// or depends on addresses or unseeded randomness.
TEST(Determinism, TwoRunsGiveIdenticalProperties) {
  struct Input {
    const char* name;
    std::function<Graph*()> build;
  };
  const Input inputs[] = {
      {"atlas.json", [] { return readNested(kGoldenDir + "atlas.json"); }},
      {"500 weighted leaves", [] { return testing_trees::randomTree(500, 77, true); }},
  };
  for (const Input& input : inputs) {
    std::vector<catalogue::Line> runs[2];
    std::unique_ptr<Graph> last;
    for (int k = 0; k < 2; ++k) {
      last.reset(input.build());
      const pipeline::FinishedRun run = pipeline::runMap(last.get());
      ASSERT_TRUE(run.ok) << input.name;
      runs[k] = observe(last.get(), run.inputNodes, run.out);
      std::unique_ptr<Graph> between(testing_trees::randomTree(60, 5 + k, k == 0));
      ASSERT_TRUE(pipeline::runMap(between.get()).ok);
    }
    const std::vector<std::string> diff = catalogue::differences(runs[0], runs[1], last.get());
    EXPECT_TRUE(diff.empty()) << input.name << ": the second run differs (second, first):\n" << indented(diff);
  }
}
