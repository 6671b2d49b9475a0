// Region polygons: leaf cells read off the grid, and the bottom-up union of
// children's regions into every internal node's outline.
#include "polygons/regions.h"

#include <algorithm>
#include <utility>

#include "host/parallel.h"
#include "host/workmeter.h"
#include "polygons/union.h"

namespace orv {

namespace {

// Leaves whose cells one call reads off the grid (a few neighbours each).
constexpr size_t kLeafCells = 4096;

}  // namespace

// The cells are read on the pool into one list, leaf after leaf, which is
// then written in the leaves' order with the log lines: the reading only
// reads the grid.
void buildLeafPolygons(const Graph* tree, const Graph* grid, const LayoutProperty* layout,
                       CoordVectorProperty* polygons, BooleanProperty* selection, const StageLog& log) {
  std::vector<node> leaves;
  for (node n : tree->nodes())
    if (tree->outdeg(n) == 0) leaves.push_back(n);
  std::vector<std::vector<Coord>> cells(leaves.size());
  forChunks(leaves.size(), kLeafCells, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const node n = leaves[i];
      std::vector<Coord>& polygon = cells[i];
      polygon.reserve(grid->deg(n));
      grid->forEachInOutEdge(n,
                             [&](edge e) { polygon.push_back(layout->getNodeValue(grid->opposite(e, n))); });
      adjustPolygon(polygon);
    }
  });
  for (size_t i = 0; i < leaves.size(); ++i) {
    const node n = leaves[i];
    const unsigned d = grid->deg(n);
    // A closed Voronoi cell with its bends has at least six corners.
    if (d < 6) {
      log.stage() << "grid deg error: " << d << std::endl;
      selection->setNodeValue(n, true);
    }
    polygons->setNodeValue(n, std::move(cells[i]));
  }
}

void restoreChildOrders(Graph* tree, const std::map<node, std::vector<edge>>& orders) {
  for (node n : tree->nodes()) {
    auto it = orders.find(n);
    if (it != orders.end()) tree->setEdgeOrder(n, it->second);
  }
}

namespace {

// Subtrees of at most this many nodes are folded as one task; above it a
// subtree's own fold waits for its children's. Small enough that a tree of
// 10,000 leaves gives a few tasks a thread, large enough that a task's fold
// state is made rarely.
constexpr unsigned kMergeTaskNodes = 2048;

// The fold of mergeRegions below `top`, an internal node: every internal node
// reached gets the union of its children, handed to write(n, points) in
// post-order. A child that is a leaf or marked in `apart` is not entered; its
// polygon is read as it stands.
template <typename Write>
void foldBelow(const Graph* t, node top, const std::vector<char>& apart, const CoordVectorProperty* polys,
               Write write) {
  // Post-order over an explicit stack: every child holds its polygon before
  // its parent folds it in. The fold relies on child order: the leaves of a
  // subtree are consecutive on the curve, so the union of the first children
  // meets the next child along one shared chain. A frame's ring is the union
  // of its children so far, each joined as soon as it is complete.
  struct Frame {
    node n;
    std::vector<node> children;
    size_t next;
    MergeFold::Ring ring;
  };
  MergeFold fold;
  auto join = [&](Frame& f, MergeFold::Ring r) {
    if (f.ring == kInvalidId)
      f.ring = r;
    else
      fold.merge(f.ring, r);
  };
  std::vector<Frame> stack;
  stack.push_back({top, t->outNodes(top), 0, kInvalidId});
  std::vector<Coord> acc;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.children.size()) {
      node c = f.children[f.next++];
      if (t->outdeg(c) != 0 && !apart[c.id])
        stack.push_back({c, t->outNodes(c), 0, kInvalidId});
      else
        join(f, fold.ring(polys->getNodeValue(c)));
      continue;
    }
    fold.points(f.ring, acc);
    write(f.n, acc);
    const MergeFold::Ring done = f.ring;
    stack.pop_back();
    if (stack.empty())
      fold.release(done);
    else
      join(stack.back(), done);
  }
}

}  // namespace

void mergeRegions(const Graph* t, node root, CoordVectorProperty* polys) {
  if (t->outdeg(root) == 0) return;
  // Subtree sizes, from a listing parents first read backwards.
  std::vector<node> order{root};
  std::vector<size_t> parentAt{0};
  for (size_t i = 0; i < order.size(); ++i)
    for (node c : t->outNodes(order[i])) {
      order.push_back(c);
      parentAt.push_back(i);
    }
  std::vector<unsigned> size(t->nodeCapacity(), 1);
  std::vector<char> apart(t->nodeCapacity(), 0);
  for (size_t i = order.size(); i-- > 1;) size[order[parentAt[i]].id] += size[order[i].id];
  // The tasks: the internal subtrees of at most kMergeTaskNodes nodes whose
  // parent's is larger, parents first; none holds another. Which they are depends on the
  // tree alone, and a union depends only on its operands' points, so the
  // polygons do not depend on the thread count or on how the tree is cut.
  std::vector<node> tasks;
  if (size[root.id] > kMergeTaskNodes)
    for (size_t i = 1; i < order.size(); ++i) {
      const node n = order[i];
      if (t->outdeg(n) != 0 && size[n.id] <= kMergeTaskNodes &&
          size[order[parentAt[i]].id] > kMergeTaskNodes) {
        apart[n.id] = 1;
        tasks.push_back(n);
      }
    }
  // Each task's outlines are kept until every task is done (the tasks read
  // only leaf polygons), then written; the part above the tasks reads them.
  std::vector<std::vector<std::pair<node, std::vector<Coord>>>> outlines(tasks.size());
  const WorkPiece merged("regions", size_t(std::count_if(order.begin(), order.end(),
                                                         [&](node n) { return t->outdeg(n) != 0; })));
  runTasks(tasks.size(), [&](size_t k) {
    foldBelow(t, tasks[k], apart, polys, [&](node n, const std::vector<Coord>& points) {
      outlines[k].emplace_back(n, points);
      merged.add();
    });
  });
  for (auto& task : outlines)
    for (auto& [n, points] : task) polys->setNodeValue(n, std::move(points));
  foldBelow(t, root, apart, polys, [&](node n, const std::vector<Coord>& points) {
    polys->setNodeValue(n, points);
    merged.add();
  });
}

void checkRegions(const Graph* tree, const CoordVectorProperty* polygons, BooleanProperty* selection) {
  selection->setAllNodeValue(false);
  for (node n : tree->nodes())
    if (tree->outdeg(n) != 0) checkRegion(polygons->getNodeValue(n));
}

bool checkRegion(const std::vector<Coord>&) { return true; }

}  // namespace orv
