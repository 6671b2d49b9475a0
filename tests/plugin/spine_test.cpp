// The plugin object: registration, descriptive strings, check, the tree test.
#include <gtest/gtest.h>

#include <memory>

#include "host/plugin.h"
#include "host/property.h"
#include "plugin/maplayout.h"
#include "tests/support/trees.h"

using namespace orv;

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
  EXPECT_EQ(p->major(), "1");
  EXPECT_EQ(p->minor(), "0");
  EXPECT_EQ(p->icon(), ":/orvane/gui/icons/32/plugin_algorithm.png");
}

TEST(Spine, CheckIsConnectivity) {
  std::unique_ptr<Graph> g(newGraph());
  node a = g->addNode(), b = g->addNode();
  AlgorithmContext ctx(g.get(), nullptr, nullptr);
  MapLayout ml(&ctx);
  std::string msg = "keep";
  EXPECT_FALSE(ml.check(msg));
  EXPECT_EQ(msg, " [ERROR: the graph is not connected] ");
  EXPECT_EQ(msg.size(), 37u);
  g->addEdge(a, b);
  msg = "keep";
  EXPECT_TRUE(ml.check(msg));
  EXPECT_EQ(msg, "keep");
}

TEST(Spine, NotATreeLeavesTheGraphUntouched) {
  struct Case {
    const char* what;
    std::function<void(Graph*)> build;
  };
  std::vector<Case> cases = {
      {"cycle", [](Graph* g) { node a = g->addNode(), b = g->addNode(), c = g->addNode();
                               g->addEdge(a, b); g->addEdge(b, c); g->addEdge(c, a); }},
      {"two roots", [](Graph* g) { node a = g->addNode(), b = g->addNode(), c = g->addNode();
                                   g->addEdge(a, c); g->addEdge(b, c); }},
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
