#include "plugin/maplayout.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "host/graphtests.h"
#include "host/parallel.h"
#include "host/rotation.h"
#include "oracle/oracle.h"
#include "plugin/glyph.h"

namespace orv {

const Color defColors[12] = {
    {155, 255, 155, 170}, {255, 155, 155, 170}, {255, 212, 55, 170},  {155, 162, 255, 170},
    {200, 23, 0, 170},    {153, 255, 208, 170}, {255, 228, 129, 170}, {188, 52, 255, 170},
    {255, 149, 0, 170},   {43, 61, 200, 170},   {170, 103, 103, 170}, {80, 170, 66, 170}};

MapLayoutFactory MapLayoutFactoryInitializer;

namespace {
// Registers the plugin when the library is loaded.
struct Registration {
  Registration() { PluginLister::registerPlugin(&MapLayoutFactoryInitializer); }
} registration;

void stage(const char* label) { std::cout << label << std::flush; }
void completed() { std::cout << "[completed]" << std::endl; }
void completedCounted(const Graph* grid) {
  std::cout << "[completed]" << " : " << grid->numberOfNodes() << "/" << grid->numberOfEdges() << std::endl;
}
}  // namespace

MapLayout::MapLayout(const PluginContext* context) : Algorithm(context) {}

bool MapLayout::check(std::string& erreurMsg) {
  if (ConnectedTest::isConnected(graph)) return true;
  erreurMsg = " [ERROR: the graph is not connected] ";
  return false;
}

bool MapLayout::run() {
  graph->holdUpdates(true);
  if (!TreeTest::isTree(graph)) {
    std::cout << "The graph is not a tree" << std::endl;
    return false;
  }
  start = graph->sourceNode();
  tree = graph->cloneSubgraph("unnamed");
  grid = graph->addSubGraph("unnamed");

  discretisation = 100;
  sizeM = nullptr;
  shouldCleanup = false;
  if (dataSet) {
    int d;
    if (dataSet->get("discretisation", d)) discretisation = d < 1 ? 1 : d;
    DoubleProperty* leafsize = nullptr;
    if (dataSet->get("leafsize", leafsize) && leafsize) sizeM = leafsize;
    bool c;
    if (dataSet->get("cleanup", c)) shouldCleanup = c;
  }
  if (!sizeM) sizeM = graph->getProperty<DoubleProperty>("size");

  graph->getProperty<StringProperty>("viewLabel");
  graph->getProperty<StringProperty>("viewLabelPolygon");
  graph->getProperty<StringProperty>("borderLabels");

  nbleaves = 0;
  for (node n : tree->nodes())
    if (graph->outdeg(n) == 0) ++nbleaves;
  if (!weightLeaves()) {
    graph->removeSubgraph(grid);
    graph->removeSubgraph(tree);
    tree = grid = nullptr;
    return false;
  }

  level = 1;
  while (std::pow(7.0, double(level)) < double(nbleaves)) ++level;
  if (level < 3) level = 3;

  std::srand(666);

  l = graph->getLocalProperty<LayoutProperty>("viewLayout");
  polygons = graph->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
  polygons2 = graph->getLocalProperty<CoordVectorProperty>("viewPolygonCoords2");
  color = graph->getProperty<ColorProperty>("viewColor");
  shape = graph->getLocalProperty<IntegerProperty>("viewShape");
  size = graph->getLocalProperty<SizeProperty>("viewSize");
  graph->getLocalProperty<DoubleProperty>("viewBorderWidth")->setAllNodeValue(1.0);

  std::cout << "Generate Oracle level :" << level << " ... " << std::flush;
  GosperCurve::createCurve(level, oracle);
  completed();

  stage("Generate layout ... ");
  pos = 0;
  geoDraw(start, graph, l, pos);
  completed();

  stage("Generate grid ... ");
  buildGrid();
  // The filler rings were the oracle's last use: its 8 bytes a curve point
  // (46 MB at order 8) go before the stages that fill the grid.
  std::vector<Vec2f>().swap(oracle);
  completed();

  stage("Compute polygons of leaves : ");
  leavesContourBuilding(tree);
  completed();

  stage("Merges polygons recursively : ");
  restoreOrdersAndMerge();
  completedCounted(grid);
  l->computeEmbedding(grid);

  stage("check polygons : ");
  checkAllPolygons();
  completed();

  stage("compute borders : ");
  dfsExpand(tree, start, 0.0);
  completedCounted(grid);

  layout = graph->getProperty<LayoutProperty>("viewLayout");
  size = graph->getProperty<SizeProperty>("viewSize");
  shape = graph->getProperty<IntegerProperty>("viewShape");
  viewLabel = graph->getProperty<StringProperty>("viewLabel");
  closeHull();

  stage("triangulate grid : ");
  {
    // The planarity check reads only the rotation system taken before the
    // triangulation changes the graph, so it runs on a second thread beside
    // the triangulation; its note, the stage's only text on standard error,
    // is written once both are done.
    RotationSystem rotation;
    rotation.build(graph);
    bool planar = true;
    bothOf(true, [&] { planar = PlanarityTest::isPlanarEmbedding(rotation, false); }, [&] { triangulate(); });
    if (!planar) std::cerr << "Not a planar graph we cant triangulate it !!" << std::endl;
  }
  layout->computeEmbedding(grid);
  completedCounted(grid);

  stage("barycenter layout : ");
  relaxGrid();
  completed();

  layout->computeEmbedding(grid);
  buildBorderTriangles();
  // The lookup of nodes by position, the restored orders and the border
  // rings serve no stage after the border triangles: their memory goes
  // before the labels and the glyph data, the run's largest outputs.
  mapN.clear();
  orders.clear();
  nodesPolygon.clear();
  // Nor does any stage embed after them: the layout's record of embeddings
  // goes too, and the positions the stages below write are not watched.
  layout->forgetEmbeddings();

  stage("rebuild leaves nodes : ");
  leavesContourBuilding(tree);
  completed();
  stage("recompute centers and sizes : ");
  recomputeCentersAndSizes();
  completed();
  stage("delete dummy nodes ... ");
  deleteDummyNodes();
  completed();

  stage("labelize : ");
  labelize();
  completed();

  stage("size & centroid : ");
  sizeAndCentroid();
  completed();
  prepareGlyphData(tree);

  if (shouldCleanup) {
    stage("Cleanup : ");
    cleanup();
    completed();
  }

  graph->releaseUpdates(true, nullptr);
  return true;
}

}  // namespace orv
