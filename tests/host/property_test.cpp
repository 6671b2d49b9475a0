// Typed properties, their lookup through the hierarchy, DataSet and the
// plugin registry.
#include "host/property.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/plugin.h"

using namespace orv;

TEST(Property, LookupThroughTheHierarchy) {
  std::unique_ptr<Graph> g(newGraph());
  Graph* sub = g->addSubGraph("sub");
  Graph* leaf = sub->addSubGraph("leaf");
  auto* rootLayout = g->getProperty<LayoutProperty>("viewLayout");
  // Visible from below: the same object, nothing created there.
  EXPECT_EQ(leaf->getProperty<LayoutProperty>("viewLayout"), rootLayout);
  EXPECT_FALSE(leaf->existLocalProperty("viewLayout"));
  EXPECT_TRUE(leaf->existProperty("viewLayout"));
  // Missing: created on the graph asked.
  auto* mine = sub->getProperty<DoubleProperty>("mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(sub->existLocalProperty("mine"));
  EXPECT_FALSE(g->existProperty("mine"));
  EXPECT_EQ(mine->getGraph(), sub);
  EXPECT_EQ(mine->getName(), "mine");
  // Another kind under the same name: null, visible or local, and nothing replaced.
  EXPECT_EQ(leaf->getProperty<DoubleProperty>("viewLayout"), nullptr);
  EXPECT_EQ(g->getLocalProperty<CoordVectorProperty>("viewLayout"), nullptr);
  EXPECT_EQ(g->getProperty("viewLayout"), rootLayout);
  // A local property shadows the inherited one for the subgraph and below.
  auto* local = sub->getLocalProperty<LayoutProperty>("viewLayout");
  EXPECT_NE(local, rootLayout);
  EXPECT_EQ(leaf->getProperty<LayoutProperty>("viewLayout"), local);
  EXPECT_EQ(g->getProperty<LayoutProperty>("viewLayout"), rootLayout);
  EXPECT_EQ(sub->getLocalProperty<LayoutProperty>("viewLayout"), local);
  EXPECT_EQ(std::string(local->getTypename()), "layout");
  // Removing the subgraph removes its properties, not the root's.
  g->removeSubgraph(sub);
  EXPECT_EQ(g->getLocalProperties(), std::vector<std::string>{"viewLayout"});
}

TEST(Property, DefaultsAndSetAll) {
  std::unique_ptr<Graph> g(newGraph());
  node a = g->addNode(), b = g->addNode();
  edge e = g->addEdge(a, b);
  auto* d = g->getProperty<DoubleProperty>("d");
  EXPECT_EQ(d->getNodeValue(a), 0.0);
  d->setNodeValue(a, 2.5);
  d->setEdgeValue(e, -1);
  EXPECT_EQ(d->getNodeValue(a), 2.5);
  EXPECT_EQ(d->getEdgeValue(e), -1.0);
  EXPECT_EQ(d->getEdgeValue(edge(7)), 0.0);  // never set, beyond the stored range
  d->setAllNodeValue(1.0);                   // every node, also those made later
  node c = g->addNode();
  EXPECT_EQ(d->getNodeValue(a), 1.0);
  EXPECT_EQ(d->getNodeValue(c), 1.0);
  EXPECT_EQ(d->getEdgeValue(e), -1.0);  // edges untouched
  d->setAllEdgeValue(8);
  EXPECT_EQ(d->getEdgeValue(e), 8.0);
  d->setNodeValue(b, 3);
  EXPECT_EQ(d->getNodeValue(b), 3.0);
  EXPECT_EQ(d->getNodeDefaultValue(), 1.0);
}

TEST(Property, EveryKindHoldsItsValues) {
  std::unique_ptr<Graph> g(newGraph());
  std::vector<node> ns;
  for (int i = 0; i < 100; ++i) ns.push_back(g->addNode());
  auto* bools = g->getProperty<BooleanProperty>("viewSelection");
  auto* ints = g->getProperty<IntegerProperty>("viewShape");
  auto* sizes = g->getProperty<SizeProperty>("viewSize");
  auto* colors = g->getProperty<ColorProperty>("viewColor");
  auto* strings = g->getProperty<StringProperty>("viewLabel");
  auto* coords = g->getProperty<CoordVectorProperty>("viewPolygonCoords");
  auto* doubles = g->getProperty<DoubleVectorProperty>("viewLabelPathsSize");
  auto* flags = g->getProperty<BooleanVectorProperty>("flags");
  for (int i = 0; i < 100; i += 3) {
    node n = ns[i];
    bools->setNodeValue(n, true);
    ints->setNodeValue(n, i);
    sizes->setNodeValue(n, Size(i, 2, 3));
    colors->setNodeValue(n, Color(i, 0, 0, 10));
    strings->setNodeValue(n, "n" + std::to_string(i));
    coords->setNodeValue(n, std::vector<Coord>(i % 5, Coord(i, 1, 0)));
    doubles->setNodeValue(n, {double(i), 0.5});
    flags->setNodeValue(n, {true, false, i % 2 == 0});
  }
  for (int i = 0; i < 100; ++i) {
    node n = ns[i];
    bool set = i % 3 == 0;
    EXPECT_EQ(bools->getNodeValue(n), set);
    EXPECT_EQ(ints->getNodeValue(n), set ? i : 0);
    EXPECT_EQ(sizes->getNodeValue(n), set ? Size(i, 2, 3) : Size());
    EXPECT_EQ(colors->getNodeValue(n), set ? Color(i, 0, 0, 10) : Color());
    EXPECT_EQ(strings->getNodeValue(n), set ? "n" + std::to_string(i) : "");
    EXPECT_EQ(coords->hasNodeValue(n), set);
    EXPECT_EQ(coords->getNodeValue(n).size(), set ? size_t(i % 5) : 0u);
    EXPECT_EQ(doubles->getNodeValue(n), set ? std::vector<double>({double(i), 0.5}) : std::vector<double>());
    EXPECT_EQ(flags->getNodeValue(n),
              set ? std::vector<bool>({true, false, i % 2 == 0}) : std::vector<bool>());
  }
  const char* kinds[] = {"bool",   "int",           "size",           "color",
                         "string", "vector<coord>", "vector<double>", "vector<bool>"};
  const PropertyInterface* props[] = {bools, ints, sizes, colors, strings, coords, doubles, flags};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(std::string(props[k]->getTypename()), kinds[k]);
}

TEST(Property, UnregisteredPropertiesAreTheCallers) {
  std::unique_ptr<Graph> g(newGraph());
  node a = g->addNode();
  {
    DoubleProperty scratch(g.get());
    scratch.setNodeValue(a, 4);
    EXPECT_EQ(scratch.getNodeValue(a), 4.0);
    EXPECT_EQ(scratch.getName(), "");
    EXPECT_TRUE(g->getLocalProperties().empty());
  }
  auto* heap = new DoubleProperty(g.get(), "named but unregistered");
  EXPECT_FALSE(g->existProperty("named but unregistered"));
  delete heap;
}

TEST(DataSet, PresenceAndTypedValues) {
  DataSet ds;
  EXPECT_FALSE(ds.exists("discretisation"));
  ds.set("discretisation", 10);
  ds.set("cleanup", true);
  DoubleProperty* none = nullptr;
  ds.set("leafsize", none);
  int d = 0;
  EXPECT_TRUE(ds.get("discretisation", d));
  EXPECT_EQ(d, 10);
  double wrongType = -1;
  EXPECT_FALSE(ds.get("discretisation", wrongType));  // held as int
  EXPECT_EQ(wrongType, -1);
  DoubleProperty* p = reinterpret_cast<DoubleProperty*>(1);
  EXPECT_TRUE(ds.get("leafsize", p));
  EXPECT_EQ(p, nullptr);
  ds.set("discretisation", 20);  // replaces
  ds.get("discretisation", d);
  EXPECT_EQ(d, 20);
  EXPECT_EQ(ds.keys(), (std::vector<std::string>{"cleanup", "discretisation", "leafsize"}));
  ds.remove("cleanup");
  EXPECT_FALSE(ds.exists("cleanup"));
}

namespace {
class Probe : public Algorithm {
 public:
  using Algorithm::Algorithm;
  std::string name() const override { return "Probe"; }
  std::string author() const override { return "tests"; }
  std::string date() const override { return "today"; }
  std::string info() const override { return "probe"; }
  std::string release() const override { return "2.13"; }
  std::string orvaneRelease() const override { return "4.7"; }
  bool run() override { return true; }
};
}  // namespace

TEST(PluginLister, RegistersByNameAndCreatesBoundObjects) {
  static PluginRegistration<Probe> registration;
  PluginLister* lister = PluginLister::instance();
  EXPECT_TRUE(lister->pluginExists("Probe"));
  const Plugin* info = lister->pluginInformation("Probe");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->major(), "2");
  EXPECT_EQ(info->minor(), "13");
  EXPECT_EQ(info->category(), "Algorithm");
  static PluginRegistration<Probe> again;  // a second "Probe" is ignored
  EXPECT_EQ(lister->pluginInformation("Probe"), info);

  std::unique_ptr<Graph> g(newGraph());
  DataSet ds;
  PluginProgress progress;
  AlgorithmContext ctx(g.get(), &ds, &progress);
  std::unique_ptr<Plugin> obj(lister->getPluginObject("Probe", &ctx));
  auto* alg = dynamic_cast<Algorithm*>(obj.get());
  ASSERT_NE(alg, nullptr);
  EXPECT_EQ(alg->graph, g.get());
  EXPECT_EQ(alg->dataSet, &ds);
  EXPECT_EQ(alg->pluginProgress, &progress);
  EXPECT_EQ(lister->getPluginObject("Nobody", &ctx), nullptr);
  std::string error;
  EXPECT_FALSE(loadPluginLibrary("/nonexistent/libnothing.so", error));
  EXPECT_NE(error.find("libnothing"), std::string::npos) << error;
}
