// The whole pipeline on fixed maps against expectations checked in beside
// them (tests/data/golden/), compared as tests/support/catalogue.h says:
// standard output, counts and texts exactly; coordinates, sizes and areas
// within the tolerances stated there, relative to the map's extent. A
// difference is named by property, node and deviation. The map validator
// then checks the same map.
//
// With TESSAREA_REGENERATE_GOLDEN=1 in the environment the tests rewrite the
// expectations from this build instead of comparing; scripts/regenerate-golden
// does that, for a change whose new output is intended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

#include "host/parallel.h"
#include "host/property.h"
#include "tests/pipeline/finished_run.h"
#include "tests/support/catalogue.h"
#include "tests/support/map_check.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

const std::string kGoldenDir = std::string(TESSAREA_SOURCE_DIR) + "/tests/data/golden/";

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
           "# tests/support/catalogue.h). Written by scripts/regenerate-golden. Do not edit by hand.\n";
    catalogue::write(out, got);
    ASSERT_TRUE(out.good()) << "could not write " << expectedPath;
    std::cout << "REWROTE " << expectedPath << " (" << got.size() << " lines)\n";
    return;
  }
  std::ifstream in(expectedPath);
  const std::vector<catalogue::Line> want = catalogue::read(in);
  ASSERT_FALSE(want.empty()) << "no expectation in " << expectedPath;
  const catalogue::Comparison c = catalogue::compare(want, got, labels);
  EXPECT_TRUE(c.differences.empty())
      << "the map behind " << file << " changed (got, expected):\n"
      << indented(c.differences)
      << "If every one of these changes is intended, run scripts/regenerate-golden "
         "and commit the new expectation with the change.";
}

void expectValidMap(Graph* g) {
  const map_check::Problems problems = map_check::checkFinishedMap(g);
  EXPECT_TRUE(problems.empty()) << "the map validator:\n" << indented(problems);
}

}  // namespace

// atlas.json: 30 leaves, three levels, mixed weights, labels; every value of
// every node of the tree.
TEST(Golden, AtlasMatchesItsExpectedOutput) {
  std::unique_ptr<Graph> g(testing_trees::readNested(kGoldenDir + "atlas.json"));
  const pipeline::FinishedRun run = pipeline::runMap(g.get());
  ASSERT_TRUE(run.ok);
  expectGolden("atlas.expected", catalogue::dump(g.get(), run.inputNodes, run.out), g.get());
  expectValidMap(g.get());
}

// Atlas is small; this map reaches what only bigger ones do (a curve of
// order 5, long borders, many merges, labels of big regions), property by
// property through each one's counts, texts and the extremes and means of
// its values (a fold that stays within tolerance when every value does).
TEST(Golden, ARandomMapOfThreeThousandLeavesMatchesItsFold) {
  std::unique_ptr<Graph> g(testing_trees::randomTree(3000, 2026, false));
  const pipeline::FinishedRun run = pipeline::runMap(g.get());
  ASSERT_TRUE(run.ok);
  expectGolden("random3000.expected",
               catalogue::perProperty(catalogue::dump(g.get(), run.inputNodes, run.out)), nullptr);
  expectValidMap(g.get());
}

// The comparison itself, on the atlas's lines: a coordinate moved by twice
// the tolerance is named with its node, point and deviation, one moved by
// half of it passes; a changed count, a changed text and a missing line are
// each named; written and read back, the lines are the same bits.
TEST(Golden, TheComparisonNamesWhatMovedAndPassesWhatRounds) {
  std::unique_ptr<Graph> g(testing_trees::readNested(kGoldenDir + "atlas.json"));
  const pipeline::FinishedRun run = pipeline::runMap(g.get());
  ASSERT_TRUE(run.ok);
  const std::vector<catalogue::Line> want = catalogue::dump(g.get(), run.inputNodes, run.out);
  std::stringstream file;
  catalogue::write(file, want);
  EXPECT_TRUE(catalogue::exactDifferences(want, catalogue::read(file)).empty());

  double diagonal = 0;
  size_t outline = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i].key == "extent diagonal") diagonal = want[i].numbers[0];
    if (want[i].key == "viewPolygonCoords node 5") outline = i;
  }
  ASSERT_GT(diagonal, 0);
  ASSERT_GT(outline, 0u);
  const double step = catalogue::kLengthTolerance * diagonal;
  struct Case {
    const char* what;
    std::function<void(std::vector<catalogue::Line>&)> change;
    const char* named;  // in the one difference, or null for none
  };
  const Case cases[] = {
      {"a point moved within tolerance", [&](auto& l) { l[outline].numbers[4] += 0.5 * step; }, nullptr},
      {"a point moved beyond it", [&](auto& l) { l[outline].numbers[4] += 2 * step; },
       "viewPolygonCoords node 5 \"Ålesund\" value 4 (y of point 1)"},
      {"a point fewer", [&](auto& l) { l[outline].numbers.resize(l[outline].numbers.size() - 3); },
       "viewPolygonCoords node 5 \"Ålesund\": "},
      {"another text", [&](auto& l) { l[0].text += "!"; }, "stdout 1: "},
      {"a line missing", [&](auto& l) { l.erase(l.begin() + long(outline)); },
       "viewPolygonCoords node 5 \"Ålesund\": no longer written"},
  };
  for (const Case& c : cases) {
    std::vector<catalogue::Line> got = want;
    c.change(got);
    const catalogue::Comparison cmp = catalogue::compare(want, got, g.get());
    if (!c.named) {
      EXPECT_TRUE(cmp.differences.empty()) << c.what << ":\n" << indented(cmp.differences);
      EXPECT_NEAR(cmp.length.relative, 0.5 * catalogue::kLengthTolerance, 1e-9) << c.what;
      continue;
    }
    ASSERT_FALSE(cmp.differences.empty()) << c.what;
    EXPECT_NE(cmp.differences[0].find(c.named), std::string::npos) << c.what << ":\n"
                                                                   << indented(cmp.differences);
  }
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
      {"atlas.json", [] { return testing_trees::readNested(kGoldenDir + "atlas.json"); }},
      {"500 weighted leaves", [] { return testing_trees::randomTree(500, 77, true); }},
  };
  for (const Input& input : inputs) {
    std::vector<catalogue::Line> runs[2];
    std::unique_ptr<Graph> last;
    for (int k = 0; k < 2; ++k) {
      last.reset(input.build());
      const pipeline::FinishedRun run = pipeline::runMap(last.get());
      ASSERT_TRUE(run.ok) << input.name;
      runs[k] = catalogue::dump(last.get(), run.inputNodes, run.out, catalogue::Detail::Bits);
      std::unique_ptr<Graph> between(testing_trees::randomTree(60, 5 + k, k == 0));
      ASSERT_TRUE(pipeline::runMap(between.get()).ok);
    }
    const std::vector<std::string> diff = catalogue::exactDifferences(runs[0], runs[1]);
    EXPECT_TRUE(diff.empty()) << input.name << ": the second run differs:\n" << indented(diff);
  }
}

// The stages divide their work over however many threads there are (labels,
// bands and glyph data region by region): one thread, two and fifteen give
// the same bits everywhere. The tree has enough regions for every stage to
// divide its work.
TEST(Determinism, TheThreadCountChangesNoBit) {
  const unsigned counts[] = {1, 2, 15};
  struct DefaultCountAfter {
    ~DefaultCountAfter() { setThreadCount(0); }
  } restore;
  std::vector<catalogue::Line> first;
  for (unsigned threads : counts) {
    setThreadCount(threads);
    std::unique_ptr<Graph> g(testing_trees::randomTree(600, 31, true));
    const pipeline::FinishedRun run = pipeline::runMap(g.get());
    ASSERT_TRUE(run.ok) << threads << " threads";
    std::vector<catalogue::Line> lines =
        catalogue::dump(g.get(), run.inputNodes, run.out, catalogue::Detail::Bits);
    if (threads == counts[0]) {
      first = std::move(lines);
      continue;
    }
    const std::vector<std::string> diff = catalogue::exactDifferences(first, lines);
    EXPECT_TRUE(diff.empty()) << threads << " threads differ from one:\n" << indented(diff);
  }
}
