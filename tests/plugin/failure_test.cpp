// Runs that fail: each returns false with its reason in `err` and on the
// log, and leaves the graph as it found it (nodes, edges and their orders,
// subgraphs, property names and types, the values of the properties it had).
// A host keeps running: nothing ends the process. The planarity note is
// about the grid, the graph being triangulated.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <streambuf>

#include "host/graphtests.h"
#include "host/internalerror.h"
#include "host/plugin.h"
#include "host/property.h"
#include "plugin/maplayout.h"
#include "polygons/contours.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

// Everything of a graph that a failed run must leave as it was.
struct Picture {
  std::vector<node> nodes;
  std::vector<edge> edges;
  std::vector<std::vector<edge>> orders;  // per node of `nodes`, its edges in order
  std::vector<Graph*> subgraphs;
  std::vector<std::string> properties;  // "name:type"
  std::vector<std::string> values;      // per string, double or int property: its node values

  explicit Picture(const Graph* g) : nodes(g->nodes()), edges(g->edges()), subgraphs(g->subGraphs()) {
    for (node n : nodes) orders.push_back(g->inOutEdges(n));
    for (const std::string& name : g->getLocalProperties()) {
      const PropertyInterface* p = g->getLocalPropertyInterface(name);
      properties.push_back(name + ":" + p->getTypename());
      std::ostringstream v;
      for (node n : nodes) {
        if (auto* s = dynamic_cast<const StringProperty*>(p)) v << s->getNodeValue(n) << ';';
        if (auto* d = dynamic_cast<const DoubleProperty*>(p)) v << d->getNodeValue(n) << ';';
        if (auto* i = dynamic_cast<const IntegerProperty*>(p)) v << i->getNodeValue(n) << ';';
      }
      values.push_back(v.str());
    }
  }
};

void expectSame(const Picture& before, const Graph* g, const std::string& what) {
  const Picture after(g);
  EXPECT_EQ(after.nodes, before.nodes) << what;
  EXPECT_EQ(after.edges, before.edges) << what;
  EXPECT_EQ(after.orders, before.orders) << what;
  EXPECT_EQ(after.subgraphs, before.subgraphs) << what;
  EXPECT_EQ(after.properties, before.properties) << what;
  EXPECT_EQ(after.values, before.values) << what;
}

// A run whose log is captured: the stage and notes streams of its context.
struct LoggedRun {
  std::ostringstream stages, notes;
  std::string err;
  bool ok = false;

  void go(Graph* g, DataSet* params, std::ostream* stageStream = nullptr) {
    AlgorithmContext context(g, params, nullptr);
    context.log.stages = stageStream ? stageStream : &stages;
    context.log.notes = &notes;
    MapLayout layout(&context);
    ok = layout.run();
    err = layout.err;
    EXPECT_EQ(g->heldUpdates(), 0u) << "the update bracket is released";
  }
};

// A tree as the command hands it over: a label and a weight per node.
Graph* labelledTree() { return testing_trees::randomTree(30, 11, true); }

// Replaces the input graph's property `name` by one of the kind P.
template <typename P>
void retype(Graph* g, const std::string& name) {
  g->delLocalProperty(name);
  g->getLocalProperty<P>(name);
}

// The tree of labelledTree() with its property `name` of the kind P.
template <typename P>
std::function<Graph*()> withKind(const char* name) {
  return [name] {
    Graph* g = labelledTree();
    retype<P>(g, name);
    return g;
  };
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A stream buffer that fails once the text written to it holds `at`: the
// host's stream of a log that breaks in the middle of a run.
class FailingAt : public std::stringbuf {
 public:
  explicit FailingAt(std::string at) : at_(std::move(at)) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    seen_.append(s, size_t(n));
    if (seen_.find(at_) != std::string::npos) return 0;
    return std::stringbuf::xsputn(s, n);
  }

 private:
  std::string at_, seen_;
};

}  // namespace

TEST(Failure, RefusedRunsSayWhyAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<Graph*()> build;
    int discretisation;  // 0: the default
    std::string err;
    std::string stages;               // the stage stream of the run
    bool noted;                       // whether the notes stream says "Tessarea: " and err
    const char* weighting = nullptr;  // the "weighting" parameter, when set
  };
  auto withCycle = [] {
    Graph* g = labelledTree();
    g->addEdge(g->nodes().back(), g->sourceNode());
    return g;
  };
  auto starOfTwo = [] {
    Graph* g = testing_trees::star(2);
    auto* size = g->getLocalProperty<DoubleProperty>("size");
    size->setNodeValue(g->outNodes(g->sourceNode())[1], 1);
    return g;
  };
  const std::string limit = "the weighting would make 5764802 leaves, more than the limit of 5764801";
  const std::vector<Case> cases = {
      {"a graph with a cycle", withCycle, 0, "The graph is not a tree", "The graph is not a tree\n", false},
      {"the leaf limit", starOfTwo, 5764800, limit, "", true},
      {"\"viewLabel\" as integers", withKind<IntegerProperty>("viewLabel"), 0,
       "the property \"viewLabel\" is of type int, the map needs string", "", true},
      {"\"size\" as strings", withKind<StringProperty>("size"), 0,
       "the property \"size\" is of type string, the map needs double", "", true},
      {"\"viewLayout\" as colours", withKind<ColorProperty>("viewLayout"), 0,
       "the property \"viewLayout\" is of type color, the map needs layout", "", true},
      {"an unknown weighting", starOfTwo, 0,
       "the parameter \"weighting\" is \"linear\", the map knows \"affine\" and \"proportional\"", "", true,
       "linear"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Graph> g(c.build());
    DataSet params;
    if (c.discretisation) params.set("discretisation", c.discretisation);
    if (c.weighting) params.set("weighting", std::string(c.weighting));
    const Picture before(g.get());
    LoggedRun run;
    run.go(g.get(), &params);
    EXPECT_FALSE(run.ok) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(run.stages.str(), c.stages) << c.what;
    EXPECT_EQ(run.notes.str(), c.noted ? "Tessarea: " + c.err + "\n" : "") << c.what;
    expectSame(before, g.get(), c.what);
  }
}

// Every property a run fetches by name, present with another kind: an
// error naming it, never a crash.
TEST(Failure, EveryNeededPropertyOfAnotherKindIsRefused) {
  for (const NeededProperty& p : kNeededProperties) {
    std::unique_ptr<Graph> g(labelledTree());
    const bool isInt = std::string(p.type) == "int";
    if (isInt)
      retype<DoubleProperty>(g.get(), p.name);
    else
      retype<IntegerProperty>(g.get(), p.name);
    const Picture before(g.get());
    LoggedRun run;
    run.go(g.get(), nullptr);
    EXPECT_FALSE(run.ok) << p.name;
    const std::string other = isInt ? "double" : "int";
    const std::string name = p.name;
    EXPECT_EQ(run.err, "the property \"" + name + "\" is of type " + other + ", the map needs " + p.type);
    expectSame(before, g.get(), p.name);
  }
}

// The list is complete: a run on a bare tree creates, on the input graph and
// on every subgraph it leaves, only properties of the list, of its kinds.
TEST(Failure, TheNeededPropertiesAreEveryPropertyARunMakes) {
  std::unique_ptr<Graph> g(testing_trees::randomTree(40, 5));
  g->delLocalProperty("viewLabel");
  LoggedRun run;
  run.go(g.get(), nullptr);
  ASSERT_TRUE(run.ok) << run.notes.str();
  std::map<std::string, std::string> needed = {{"size", "double"}};
  for (const NeededProperty& p : kNeededProperties) needed[p.name] = p.type;
  std::vector<const Graph*> graphs{g.get()};
  for (size_t i = 0; i < graphs.size(); ++i) {
    for (const std::string& name : graphs[i]->getLocalProperties()) {
      ASSERT_TRUE(needed.count(name)) << name << " is made by the run but not checked";
      EXPECT_EQ(needed[name], graphs[i]->getLocalPropertyInterface(name)->getTypename()) << name;
    }
    for (const Graph* sg : graphs[i]->subGraphs()) graphs.push_back(sg);
  }
}

// A failure in the middle of a run, here the host's stage stream breaking
// as a stage begins: false with the stream's error, and everything the run
// had made by then (subgraphs, grid nodes, dummy leaves, properties) is gone.
TEST(Failure, AFailureMidRunUndoesTheRun) {
  const char* const stages[] = {"Generate grid ... ", "triangulate grid : ", "delete dummy nodes ... ",
                                "labelize : ", "size & centroid : "};
  for (const char* at : stages) {
    std::unique_ptr<Graph> g(labelledTree());
    // The values the run wrote into the properties the graph had (the
    // weights' subtree sums) stay written; the header says why.
    const Picture before(g.get());
    FailingAt buffer(at);
    std::ostream stages(&buffer);
    stages.exceptions(std::ios::badbit);
    LoggedRun run;
    run.go(g.get(), nullptr, &stages);
    EXPECT_FALSE(run.ok) << at;
    EXPECT_FALSE(run.err.empty()) << at;
    EXPECT_TRUE(endsWith(run.notes.str(), "Tessarea: " + run.err + "\n")) << at << run.notes.str();
    const Picture after(g.get());
    EXPECT_EQ(after.nodes, before.nodes) << at;
    EXPECT_EQ(after.edges, before.edges) << at;
    EXPECT_EQ(after.orders, before.orders) << at;
    EXPECT_EQ(after.subgraphs, before.subgraphs) << at;
    EXPECT_EQ(after.properties, before.properties) << at;
    // The graph maps as well afterwards as it would have at first.
    LoggedRun again;
    again.go(g.get(), nullptr);
    EXPECT_TRUE(again.ok) << at << again.notes.str();
  }
}

// The former exit of the contour walk: a start whose one neighbour lies on
// it is an internal error, thrown to the caller.
TEST(Failure, AContourStartWithoutADistinctNeighbourIsAnInternalError) {
  std::unique_ptr<Graph> g(newGraph());
  const node a = g->addNode(), b = g->addNode();
  g->addEdge(a, b);
  auto* layout = g->getLocalProperty<LayoutProperty>("viewLayout");
  layout->setNodeValue(a, Coord(1, 1, 0));
  layout->setNodeValue(b, Coord(1, 1, 0));
  EXPECT_THROW(findContours(g.get(), StageLog()), InternalError);
}

// The planarity note is about the grid: none on a map with branching (whose
// input graph, tree edges and grid together, is not a planar embedding), and
// still one for a grid that is not planar: K5, its corners on a pentagon,
// each node's edges in angular order. Every node is on its contour, so the
// triangulation adds nothing.
TEST(Failure, ThePlanarityNoteIsAboutTheGrid) {
  std::unique_ptr<Graph> tree(testing_trees::randomTree(60, 3));
  LoggedRun run;
  run.go(tree.get(), nullptr);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.notes.str().find("Not a planar graph"), std::string::npos) << run.notes.str();

  std::unique_ptr<Graph> g(newGraph());
  AlgorithmContext context(g.get(), nullptr, nullptr);
  std::ostringstream stages, notes;
  context.log.stages = &stages;
  context.log.notes = &notes;
  MapLayout layout(&context);
  layout.grid = g->addSubGraph("grid");
  auto* positions = g->getLocalProperty<LayoutProperty>("viewLayout");
  std::vector<node> corners;
  for (int i = 0; i < 5; ++i) {
    const node n = layout.grid->addNode();
    const double angle = 2 * 3.14159265358979 * i / 5;
    positions->setNodeValue(n, Coord(float(10 * std::cos(angle)), float(10 * std::sin(angle)), 0));
    corners.push_back(n);
  }
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j) layout.grid->addEdge(corners[i], corners[j]);
  positions->computeEmbedding(layout.grid);
  ASSERT_FALSE(PlanarityTest::isPlanarEmbedding(layout.grid));
  layout.triangulateChecked();
  EXPECT_EQ(notes.str(), "Not a planar graph we cant triangulate it !!\n");
  EXPECT_EQ(layout.grid->numberOfEdges(), 10u);
}
