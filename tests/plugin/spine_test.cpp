// The plugin object: registration, descriptive strings, check, the tree test.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "host/plugin.h"
#include "host/property.h"
#include "plugin/maplayout.h"
#include "tests/support/trees.h"

using namespace orv;

// The test registers nothing itself, so the plugin must already be in the lister under this exact
// name. The strings are what a host reads, and changing one in the plugin means changing it here
// too.
TEST(Spine, RegisteredWithItsStrings) {
  const Plugin* p = PluginLister::instance()->pluginInformation("Tessarea");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name(), "Tessarea");
  EXPECT_EQ(p->category(), "Algorithm");
  EXPECT_EQ(p->group(), "Tree");
  EXPECT_EQ(p->date(), "10/09/2010");
  EXPECT_EQ(p->info(), "Alpha");
  EXPECT_EQ(p->release(), "1.0");
  EXPECT_EQ(p->orvaneRelease(), "4.7");
  // Major and minor are the two parts of the release "1.0" and have to move together with it.
  EXPECT_EQ(p->major(), "1");
  EXPECT_EQ(p->minor(), "0");
  EXPECT_EQ(p->icon(), ":/orvane/gui/icons/32/plugin_algorithm.png");
}

// Uses one MapLayout before and after the edge is added, so check() must look at the graph as it
// is at the time of the call and not at a result kept from earlier.
TEST(Spine, CheckIsConnectivity) {
  std::unique_ptr<Graph> g(newGraph());
  node a = g->addNode(), b = g->addNode();
  AlgorithmContext ctx(g.get(), nullptr, nullptr);
  MapLayout ml(&ctx);
  // A known text shows whether check() touches the message: on failure it is replaced entirely, on
  // success it stays as it was.
  std::string msg = "keep";
  EXPECT_FALSE(ml.check(msg));
  EXPECT_EQ(msg, " [ERROR: the graph is not connected] ");
  // The count includes the leading and trailing space, which are part of the message and easily
  // lost in an edit.
  EXPECT_EQ(msg.size(), 37u);
  g->addEdge(a, b);
  msg = "keep";
  EXPECT_TRUE(ml.check(msg));
  EXPECT_EQ(msg, "keep");
}

// The tree test has to come before anything is created, so a refused graph ends up with no
// subgraph and no local property. The refusal is reported on the output stream, not by check().
TEST(Spine, NotATreeLeavesTheGraphUntouched) {
  struct Case {
    const char* what;
    std::function<void(Graph*)> build;
  };
  std::vector<Case> cases = {
      {"cycle",
       [](Graph* g) {
         // Each node has one incoming edge, so there is no root to start from.
         node a = g->addNode(), b = g->addNode(), c = g->addNode();
         g->addEdge(a, b);
         g->addEdge(b, c);
         g->addEdge(c, a);
       }},
      {"two roots",
       [](Graph* g) {
         // Three nodes and two edges would form a tree if direction were ignored. Here c has two
         // parents, and both a and b are without one.
         node a = g->addNode(), b = g->addNode(), c = g->addNode();
         g->addEdge(a, c);
         g->addEdge(b, c);
       }},
      {"empty", [](Graph*) {}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Graph> g(newGraph());
    c.build(g.get());
    std::string out;
    EXPECT_FALSE(testing_trees::runTessarea(g.get(), nullptr, &out)) << c.what;
    EXPECT_EQ(out, "The graph is not a tree\n") << c.what;
    EXPECT_TRUE(g->subGraphs().empty()) << c.what;
    EXPECT_TRUE(g->getLocalProperties().empty()) << c.what;
  }
}

namespace {
// The stage lines of a run, in order; counted completions carry the grid's
// node and edge counts, which the pattern leaves open.
const std::vector<std::string> kStageLines = {
    "Generate Oracle level :3 ... [completed]",
    "Generate layout ... [completed]",
    "Generate grid ... [completed]",
    "Compute polygons of leaves : [completed]",
    "Merges polygons recursively : [completed] : #",
    "check polygons : [completed]",
    "compute borders : [completed] : #",
    "triangulate grid : [completed] : #",
    "barycenter layout : [completed]",
    "rebuild leaves nodes : [completed]",
    "recompute centers and sizes : [completed]",
    "delete dummy nodes ... [completed]",
    "labelize : [completed]",
    "size & centroid : [completed]",
};

// Text after the last newline counts as a line, and a closing newline does not add an empty one:
// "a\nb" and "a\nb\n" both give two lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      v.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) v.push_back(cur);
  return v;
}

// Whether `line` is `pattern`, where a trailing '#' stands for "N/M".
bool matches(const std::string& line, const std::string& pattern) {
  // The empty test must come first, because back() on an empty string is undefined. A pattern
  // without the trailing '#' has to match in full.
  if (pattern.empty() || pattern.back() != '#') return line == pattern;
  std::string head = pattern.substr(0, pattern.size() - 1);
  // A line shorter than the head compares unequal and returns here, so the substr below starts
  // within the line.
  if (line.compare(0, head.size(), head) != 0) return false;
  std::string tail = line.substr(head.size());
  size_t slash = tail.find('/');
  // Demands something on both sides of the slash and nothing but digits and slashes: "12/34"
  // passes, while "/34", "12/" and "12/34 " do not.
  return slash != std::string::npos && slash > 0 && slash + 1 < tail.size() &&
         tail.find_first_not_of("0123456789/") == std::string::npos;
}

// Compares the number of lines first, so the loop can index both vectors with one counter.
// ASSERT_EQ leaves just this helper, and it needs a function returning void.
void expectStageLines(const std::string& out, const std::vector<std::string>& expected) {
  std::vector<std::string> got = lines(out);
  ASSERT_EQ(got.size(), expected.size()) << out;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(matches(got[i], expected[i])) << got[i];
}
}  // namespace

TEST(Spine, StageLinesInOrder) {
  std::unique_ptr<Graph> g(testing_trees::randomTree(20, 7));
  std::string out;
  ASSERT_TRUE(testing_trees::runTessarea(g.get(), nullptr, &out));
  expectStageLines(out, kStageLines);
}

TEST(Spine, CleanupLineEndsTheProgressOnRequest) {
  std::unique_ptr<Graph> g(testing_trees::randomTree(20, 7));
  DataSet ds;
  ds.set("cleanup", true);
  std::string out;
  ASSERT_TRUE(testing_trees::runTessarea(g.get(), &ds, &out));
  // A copy of the shared list, extended by one line: cleanup must come last and leave the earlier
  // lines unchanged.
  std::vector<std::string> expected = kStageLines;
  expected.push_back("Cleanup : [completed]");
  expectStageLines(out, expected);
}

TEST(Spine, BorderWidthIsOneEverywhere) {
  std::unique_ptr<Graph> g(testing_trees::randomTree(20, 3));
  std::string out;
  ASSERT_TRUE(testing_trees::runTessarea(g.get(), nullptr, &out));
  auto* bw = g->getLocalProperty<DoubleProperty>("viewBorderWidth");
  // Nothing was cleaned up, so this also visits the grid nodes that the run added to the input
  // graph.
  for (node n : g->nodes()) EXPECT_EQ(bw->getNodeValue(n), 1.0);
}

namespace {
// Dummy leaves made for a root with two leaves weighing 0 and 10.
size_t dummiesFor(DataSet* ds, bool nullLeafsize = false) {
  std::unique_ptr<Graph> g(newGraph());
  node r = g->addNode(), a = g->addNode(), b = g->addNode();
  g->addEdge(r, a);
  g->addEdge(r, b);
  auto* size = g->getProperty<DoubleProperty>("size");
  size->setNodeValue(a, 0);
  size->setNodeValue(b, 10);
  if (nullLeafsize) ds->set("leafsize", static_cast<DoubleProperty*>(nullptr));
  AlgorithmContext ctx(g.get(), ds, nullptr);
  MapLayout ml(&ctx);
  std::ostringstream sink;
  // Both streams write into a local buffer, so the old buffers must be put back before the
  // function returns; otherwise std::cout and std::cerr would point to a destroyed object.
  std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
  std::streambuf* oldErr = std::cerr.rdbuf(sink.rdbuf());
  bool ok = ml.run();
  std::cout.rdbuf(old);
  std::cerr.rdbuf(oldErr);
  // Checked after the streams are restored. It cannot be an ASSERT, because the function returns a
  // value.
  EXPECT_TRUE(ok);
  return ml.nodeToDelete.size();
}
}  // namespace

TEST(Spine, DiscretisationDefaultsAndClamps) {
  struct Case {
    const char* what;
    bool set;
    int value;
    size_t dummies;  // 1 for weight 0, discretisation+1 for the maximum
  };
  // Absent means 100, which gives 1 + 101 = 102. Zero and negative values count as 1, which gives
  // 1 + 2 = 3, and 10 gives 1 + 11 = 12.
  for (const Case& c : {Case{"absent", false, 0, 102}, Case{"zero", true, 0, 3},
                        Case{"negative", true, -5, 3}, Case{"one", true, 1, 3}, Case{"ten", true, 10, 12}}) {
    DataSet ds;
    if (c.set) ds.set("discretisation", c.value);
    EXPECT_EQ(dummiesFor(&ds), c.dummies) << c.what;
  }
  EXPECT_EQ(dummiesFor(nullptr), 102u) << "no data set";
}

TEST(Spine, NullLeafsizeReadsTheSizeProperty) {
  DataSet ds;
  // An entry that is present but null must act like a missing one. The weights 0 and 10 then give
  // 102; had they been ignored as equal, the two leaves would have got one dummy each.
  EXPECT_EQ(dummiesFor(&ds, true), 102u);
}
