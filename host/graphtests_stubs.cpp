#include "host/graphtests.h"
namespace orv {
Graph* TreeTest::computeTree(Graph* g, PluginProgress*) { return g; }  // stub
bool PlanarityTest::isPlanarEmbedding(const Graph*) { return true; }  // stub
}
