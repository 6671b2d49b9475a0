#include "host/graph.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "host/parallel.h"
#include "host/plugin.h"

namespace orv {

namespace {
std::atomic<unsigned> graphSerials{0};

// Capacities of the block classes: 3 and 6 slots, then each half as large
// again as the one before (9, 13, 19, 28, ...), up to past 2^32. Most nodes
// of a map's meshes have 3 edges when they come and 3 to 9 when the grid is
// done, so they move once or twice and waste a few slots at most.
struct BlockClasses {
  std::vector<unsigned> capacity;
  BlockClasses() {
    uint64_t c = 3;
    capacity.push_back(3);
    for (c = 6; c < 4294967295u; c += c / 2) capacity.push_back(unsigned(c));
    capacity.push_back(4294967295u);
  }
};
const BlockClasses blockClasses;
}  // namespace

// ---------------------------------------------------------------- storage

unsigned GraphStorage::capacityOf(unsigned capacityClass) { return blockClasses.capacity[capacityClass]; }

unsigned GraphStorage::allocateBlock(unsigned capacityClass) {
  if (free_.size() <= capacityClass) free_.resize(capacityClass + 1);
  std::vector<unsigned>& freed = free_[capacityClass];
  if (!freed.empty()) {
    const unsigned block = freed.back();
    freed.pop_back();
    return block;
  }
  const unsigned capacity = capacityOf(capacityClass), chunkSlots = 1u << kChunkBits;
  if (capacity > chunkSlots) {
    // A chunk of its own; the next block starts a fresh chunk.
    chunks_.emplace_back(new edge[capacity]);
    used_ = chunkSlots;
    return unsigned(chunks_.size() - 1) << kChunkBits;
  }
  if (used_ + capacity > chunkSlots) {
    chunks_.emplace_back(new edge[chunkSlots]);
    used_ = 0;
  }
  const unsigned block = (unsigned(chunks_.size() - 1) << kChunkBits) | used_;
  used_ += capacity;
  return block;
}

void GraphStorage::append(node n, edge e) {
  NodeData& d = nodes[n.id];
  if (d.block == kNoBlock) {
    d.block = allocateBlock(0);
    d.capacityClass = 0;
  } else if (d.degree == capacityOf(d.capacityClass)) {
    const unsigned to = allocateBlock(d.capacityClass + 1u);
    std::copy(slots(d.block), slots(d.block) + d.degree, slots(to));
    releaseBlock(d.block, d.capacityClass);
    d.block = to;
    ++d.capacityClass;
  }
  slots(d.block)[d.degree++] = e;
}

void GraphStorage::erase(node n, edge e) {
  NodeData& d = nodes[n.id];
  if (d.degree == 0) return;
  edge* first = slots(d.block);
  d.degree = unsigned(std::remove(first, first + d.degree, e) - first);
}

void GraphStorage::clearAdjacency(node n) {
  NodeData& d = nodes[n.id];
  if (d.block != kNoBlock) releaseBlock(d.block, d.capacityClass);
  d.block = kNoBlock;
  d.degree = 0;
  d.capacityClass = 0;
}

Graph::Graph()
    : parent_(nullptr),
      root_(this),
      serial_(++graphSerials),
      store_(std::make_shared<GraphStorage>()),
      name_("root") {}

Graph::Graph(Graph* parent, const std::string& name)
    : parent_(parent), root_(parent->root_), serial_(++graphSerials), store_(parent->store_), name_(name) {}

Graph::~Graph() = default;

Graph* newGraph() { return new Graph(); }

// ---------------------------------------------------------------- hierarchy

Graph* Graph::addSubGraph(const std::string& name) {
  // The constructor is private, so no std::make_unique.
  children_.push_back(std::unique_ptr<Graph>(new Graph(this, name)));
  return children_.back().get();
}

Graph* Graph::cloneSubgraph(const std::string& name, bool addSibling) {
  Graph* owner = (addSibling && parent_) ? parent_ : this;
  Graph* sg = owner->addSubGraph(name);
  // The clone holds this graph's elements in this graph's order: a child
  // mirrors this graph's lists and counters; a sibling gets copies of them
  // (live entries only). No node version changes: only the new graph lists
  // anything new.
  if (owner == this) {
    sg->mirror_ = this;
    ++mirrors_;
  } else {
    sg->nodes_.assignLive(nodeList());
    sg->edges_.assignLive(edgeList());
    sg->degrees_ = degreeCounts();
  }
  return sg;
}

void Graph::ownLists() {
  Graph* source = mirror_;
  nodes_.assignLive(source->nodeList());
  edges_.assignLive(source->edgeList());
  degrees_ = source->degreeCounts();
  mirror_ = nullptr;
  --source->mirrors_;
}

void Graph::removeSubgraph(Graph* sg) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == sg; });
  if (it == children_.end()) return;
  if (sg->mirror_ == this) --mirrors_;
  children_.erase(it);
}

bool Graph::isSubGraph(const Graph* sg) const {
  return std::any_of(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == sg; });
}

std::vector<Graph*> Graph::subGraphs() const {
  std::vector<Graph*> v;
  v.reserve(children_.size());
  for (const auto& c : children_) v.push_back(c.get());
  return v;
}

Graph* Graph::getSubGraph(const std::string& name) const {
  for (const auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

// ---------------------------------------------------------------- elements

void Graph::addNodeLocal(node n) {
  beforeAdding();
  nodes_.add(n);
}

void Graph::addEdgeLocal(edge e) {
  beforeAdding();
  edges_.add(e);
  const auto& d = store_->edges[e.id];
  touch(d.source);
  touch(d.target);
  degrees_.add(d.source.id, d.target.id);
}

node Graph::addNode() {
  node n(unsigned(store_->nodes.size()));
  store_->nodes.emplace_back();
  store_->nodes.back().alive = true;
  for (Graph* g = this; g; g = g->parent_) g->addNodeLocal(n);
  return n;
}

void Graph::addNode(node n) {
  for (Graph* g = this; g && !g->isElement(n); g = g->parent_) g->addNodeLocal(n);
}

void Graph::addNodes(const std::vector<node>& ns) {
  for (node n : ns) addNode(n);
}

void Graph::reserve(size_t nodes, size_t edges) {
  const size_t nodeBound = store_->nodes.size() + nodes, edgeBound = store_->edges.size() + edges;
  store_->nodes.reserve(nodeBound);
  store_->edges.reserve(edgeBound);
  store_->edgeAlive.reserve(edgeBound);
  for (Graph* g = this; g; g = g->parent_) {
    if (g->mirror_) continue;  // it takes lists of its own when elements come
    g->nodes_.reserve(nodes, nodeBound);
    g->edges_.reserve(edges, edgeBound);
    g->degrees_.reserve(nodeBound);
  }
}

edge Graph::addEdge(node src, node tgt) {
  assert(isElement(src) && isElement(tgt));
  edge e(unsigned(store_->edges.size()));
  store_->edges.push_back({src, tgt});
  store_->edgeAlive.push_back(true);
  store_->append(src, e);
  store_->append(tgt, e);
  for (Graph* g = this; g; g = g->parent_) g->addEdgeLocal(e);
  return e;
}

void Graph::addEdges(const std::vector<std::pair<node, node>>& ends) {
  if (ends.empty()) return;
  const size_t first = store_->edges.size(), k = ends.size();
  std::vector<Graph*> graphs;
  for (Graph* g = this; g; g = g->parent_) {
    assert(std::all_of(ends.begin(), ends.end(),
                       [&](const auto& p) { return g->isElement(p.first) && g->isElement(p.second); }));
    graphs.push_back(g);
  }
  reserve(0, k);
  for (Graph* g : graphs) g->beforeAdding();
  // One task fills the edge records, one the nodes' lists, one each graph's
  // lists and counters: they share nothing. Each addEdge touches both ends
  // once a graph.
  const unsigned touches = unsigned(graphs.size());
  runTasks(graphs.size() + 2, [&](size_t task) {
    GraphStorage& s = *store_;
    if (task == graphs.size()) {
      s.edges.resize(first + k);
      for (size_t i = 0; i < k; ++i) s.edges[first + i] = {ends[i].first, ends[i].second};
      s.edgeAlive.resize(first + k, true);
      return;
    }
    if (task == graphs.size() + 1) {
      for (size_t i = 0; i < k; ++i) {
        const edge e(unsigned(first + i));
        const node src = ends[i].first, tgt = ends[i].second;
        s.append(src, e);
        s.append(tgt, e);
        s.nodes[src.id].version += touches;
        s.nodes[tgt.id].version += touches;
      }
      return;
    }
    Graph* g = graphs[task];
    for (size_t i = 0; i < k; ++i) {
      g->edges_.add(edge(unsigned(first + i)));
      g->degrees_.add(ends[i].first.id, ends[i].second.id);
    }
  });
}

void Graph::addEdge(edge e) {
  if (isElement(e)) return;
  addNode(source(e));
  addNode(target(e));
  for (Graph* g = this; g && !g->isElement(e); g = g->parent_) g->addEdgeLocal(e);
}

std::pair<edge, edge> Graph::splitEdge(edge e, node near, node mid) {
  const node far = opposite(e, near);
  const OrderedIdList<edge>& members = edgeList();
  // When this graph holds all of far's edges no slot needs a membership test.
  const bool holdsAll = deg(far) == store_->nodes[far.id].degree;
  auto held = [&](edge f) { return holdsAll || members.contains(f); };
  // e's rank among far's edges of this graph, which the new half takes.
  size_t rank = 0;
  for (edge f : store_->adjacency(far)) {
    if (f == e) break;
    if (held(f)) ++rank;
  }
  delEdge(e, true);
  const edge toMid = addEdge(near, mid), toFar = addEdge(mid, far);
  // far's list now holds e's followers one slot earlier and the new half
  // last; the order asked for moves the held edges from rank `rank` on one
  // held slot later and puts the new half at that rank.
  edge* adj = store_->mutableAdjacency(far);
  const size_t degree = store_->nodes[far.id].degree;
  edge carry = toFar;
  size_t seen = 0;
  bool moved = false;
  for (size_t p = 0; p < degree; ++p) {
    if (!held(adj[p]) || seen++ < rank) continue;
    moved |= adj[p] != carry;
    std::swap(adj[p], carry);
  }
  // setEdgeOrder marks the node only when the order changes.
  if (moved) touch(far);
  return {toMid, toFar};
}

void Graph::removeEdgeHere(edge e) {
  if (!isElement(e)) return;
  for (const auto& c : children_) c->removeEdgeHere(e);
  const auto& d = store_->edges[e.id];
  touch(d.source);
  touch(d.target);
  // A mirror's view loses e when its parent, which called it, removes e.
  if (mirror_) return;
  edges_.remove(e);
  degrees_.remove(d.source.id, d.target.id);
}

void Graph::removeNodeHere(node n) {
  if (!isElement(n)) return;
  for (edge e : store_->adjacency(n))
    if (isElement(e)) removeEdgeHere(e);
  for (const auto& c : children_) c->removeNodeHere(n);
  if (!mirror_) nodes_.remove(n);
}

void Graph::delEdge(edge e, bool deleteInAllGraphs) {
  if (!deleteInAllGraphs) {
    if (mirror_ && isElement(e)) ownLists();
    removeEdgeHere(e);
    return;
  }
  if (e.id >= store_->edges.size() || !store_->edgeAlive[e.id]) return;
  root_->removeEdgeHere(e);
  auto& d = store_->edges[e.id];
  for (node end : {d.source, d.target}) {
    store_->erase(end, e);
    touch(end);
  }
  store_->edgeAlive[e.id] = false;
}

void Graph::delNode(node n, bool deleteInAllGraphs) {
  if (!deleteInAllGraphs) {
    if (mirror_ && isElement(n)) ownLists();
    removeNodeHere(n);
    return;
  }
  if (n.id >= store_->nodes.size() || !store_->nodes[n.id].alive) return;
  root_->removeNodeHere(n);
  const std::vector<edge> adj = store_->adjacency(n).toVector();
  store_->clearAdjacency(n);
  for (edge e : adj) {
    auto& d = store_->edges[e.id];
    if (!store_->edgeAlive[e.id]) continue;
    node other = d.source == n ? d.target : d.source;
    if (other != n) {
      store_->erase(other, e);
      touch(other);
    }
    store_->edgeAlive[e.id] = false;
  }
  store_->nodes[n.id].alive = false;
  touch(n);
}

edge Graph::existEdge(node src, node tgt, bool directed) const {
  if (!isElement(src)) return edge();
  const OrderedIdList<edge>& members = edgeList();
  for (edge e : store_->adjacency(src)) {
    if (!members.contains(e)) continue;
    const auto& d = store_->edges[e.id];
    if (d.source == src && d.target == tgt) return e;
    if (!directed && d.source == tgt && d.target == src) return e;
  }
  return edge();
}

node Graph::sourceNode() const {
  for (node n : nodes())
    if (indeg(n) == 0) return n;
  return node();
}

node Graph::getOneNode() const {
  const ElementRange<node> v = nodes();
  return v.empty() ? node() : v.front();
}

node Graph::inNeighbour(node n, unsigned i) const {
  unsigned k = 0;
  const OrderedIdList<edge>& members = edgeList();
  for (edge e : store_->adjacency(n)) {
    if (!members.contains(e) || store_->edges[e.id].target != n) continue;
    if (++k == i) return store_->edges[e.id].source;
  }
  return node();
}

namespace {
// Up to these sizes an order is checked and its slots found by matching each
// named edge to a slot holding it (at most k * deg comparisons, and as many
// to check the slots left over; the slots in one 32-bit mask) instead of by sorting and binary searches: the
// orders of a map's grid nodes name a handful of edges.
constexpr size_t kScannedOrder = 16, kScannedAdjacency = 32;
}  // namespace

void Graph::setEdgeOrder(node n, const std::vector<edge>& order) {
  if (order.empty()) return;
  // The given edges must be a rearrangement of the edges held by some of
  // n's slots; anything else (an edge of another node, an edge named more
  // often than n holds it) would corrupt the storage and is refused.
  const EdgeSpan adj = store_->adjacency(n);
  if (order.size() <= kScannedOrder && adj.size() <= kScannedAdjacency) {
    // Each named edge takes a slot holding it not yet taken; the order is a
    // rearrangement when every one finds a slot and no slot left over holds
    // a named edge. Which of a loop's two slots it takes does not matter.
    // Each search starts after the slot the edge before took, so an order
    // that keeps most edges in sequence finds each at the first look.
    const size_t d = adj.size();
    uint32_t taken = 0;
    size_t from = 0;
    for (edge e : order) {
      size_t p = from, looked = 0;
      for (; looked < d && (adj[p] != e || (taken >> p & 1u)); ++looked) p = p + 1 == d ? 0 : p + 1;
      if (looked == d) return;
      taken |= uint32_t(1) << p;
      from = p + 1 == d ? 0 : p + 1;
    }
    if (order.size() != adj.size())
      for (size_t p = 0; p < adj.size(); ++p)
        if (!(taken >> p & 1u) && std::find(order.begin(), order.end(), adj[p]) != order.end()) return;
    refillSlotsWith(n, order, [&](size_t p) { return (taken >> p & 1u) != 0; });
    return;
  }
  std::vector<edge>& named = orderScratch_[0];
  std::vector<edge>& held = orderScratch_[1];
  named.assign(order.begin(), order.end());
  std::sort(named.begin(), named.end());
  held.clear();
  for (edge e : adj)
    if (std::binary_search(named.begin(), named.end(), e)) held.push_back(e);
  std::sort(held.begin(), held.end());
  if (held == named) refillSlots(n, order, named);
}

void Graph::refillSlots(node n, const std::vector<edge>& order, const std::vector<edge>& sortedOrder) {
  const EdgeSpan adj = store_->adjacency(n);
  refillSlotsWith(
      n, order, [&](size_t p) { return std::binary_search(sortedOrder.begin(), sortedOrder.end(), adj[p]); });
}

template <typename IsNamedSlot>
void Graph::refillSlotsWith(node n, const std::vector<edge>& order, IsNamedSlot isNamedSlot) {
  edge* adj = store_->mutableAdjacency(n);
  const size_t degree = store_->nodes[n.id].degree;
  bool changed = false;
  if (order.size() == degree) {  // every slot: a plain copy
    changed = !std::equal(order.begin(), order.end(), adj);
    if (changed) std::copy(order.begin(), order.end(), adj);
  } else {
    size_t k = 0;
    for (size_t p = 0; p < degree; ++p)
      if (isNamedSlot(p)) {
        changed |= adj[p] != order[k];
        adj[p] = order[k++];
      }
  }
  // An order rewritten as it was leaves the node's listings as they were.
  if (changed) touch(n);
}

void Graph::swapEdgeOrder(node n, edge e1, edge e2) {
  edge* first = store_->mutableAdjacency(n);
  edge* last = first + store_->nodes[n.id].degree;
  edge* a = std::find(first, last, e1);
  edge* b = std::find(first, last, e2);
  if (a != last && b != last) std::iter_swap(a, b);
  touch(n);
}

// ---------------------------------------------------------------- listing

// Listings reserve n's root degree, an upper bound: one allocation each.
std::vector<edge> Graph::inOutEdges(node n) const {
  std::vector<edge> v;
  v.reserve(store_->nodes[n.id].degree);
  forEachInOutEdge(n, [&](edge e) { v.push_back(e); });
  return v;
}

std::vector<node> Graph::inOutNodes(node n) const {
  std::vector<node> v;
  v.reserve(store_->nodes[n.id].degree);
  forEachInOutEdge(n, [&](edge e) { v.push_back(opposite(e, n)); });
  return v;
}

std::vector<node> Graph::outNodes(node n) const {
  std::vector<node> v;
  v.reserve(store_->nodes[n.id].degree);
  forEachInOutEdge(n, [&](edge e) {
    if (source(e) == n) v.push_back(target(e));
  });
  return v;
}

std::vector<edge> Graph::outEdges(node n) const {
  std::vector<edge> v;
  v.reserve(store_->nodes[n.id].degree);
  forEachInOutEdge(n, [&](edge e) {
    if (source(e) == n) v.push_back(e);
  });
  return v;
}

// Iterators hand out a copy of the listing, so callers may change the graph
// while walking them (every framework iterator is stable).
Iterator<node>* Graph::getNodes() const { return new VectorIterator<node>(nodes()); }
Iterator<edge>* Graph::getEdges() const { return new VectorIterator<edge>(edges()); }
Iterator<node>* Graph::getInOutNodes(node n) const { return new VectorIterator<node>(inOutNodes(n)); }
Iterator<node>* Graph::getOutNodes(node n) const { return new VectorIterator<node>(outNodes(n)); }
Iterator<edge>* Graph::getInOutEdges(node n) const { return new VectorIterator<edge>(inOutEdges(n)); }
Iterator<edge>* Graph::getOutEdges(node n) const { return new VectorIterator<edge>(outEdges(n)); }

Iterator<node>* Graph::getInNodes(node n) const {
  std::vector<node> v;
  v.reserve(store_->nodes[n.id].degree);
  forEachInOutEdge(n, [&](edge e) {
    if (target(e) == n) v.push_back(source(e));
  });
  return new VectorIterator<node>(std::move(v));
}

Iterator<edge>* Graph::getInEdges(node n) const {
  std::vector<edge> v;
  v.reserve(store_->nodes[n.id].degree);
  forEachInOutEdge(n, [&](edge e) {
    if (target(e) == n) v.push_back(e);
  });
  return new VectorIterator<edge>(std::move(v));
}

EdgeMapIterator::EdgeMapIterator(const Graph* g, edge e, node n) : list_(g->inOutEdges(n)) {
  auto it = std::find(list_.begin(), list_.end(), e);
  if (it != list_.end()) std::rotate(list_.begin(), it + 1, list_.end());
}

// ---------------------------------------------------------------- properties

PropertyInterface* Graph::registerProperty(std::unique_ptr<PropertyInterface> p) {
  std::unique_ptr<PropertyInterface>& slot = properties_[p->getName()];
  slot = std::move(p);
  return slot.get();
}

PropertyInterface* Graph::getProperty(const std::string& name) const {
  for (const Graph* g = this; g; g = g->parent_) {
    auto it = g->properties_.find(name);
    if (it != g->properties_.end()) return it->second.get();
  }
  return nullptr;
}

PropertyInterface* Graph::getLocalPropertyInterface(const std::string& name) const {
  auto it = properties_.find(name);
  return it == properties_.end() ? nullptr : it->second.get();
}

bool Graph::existProperty(const std::string& name) const { return getProperty(name) != nullptr; }
bool Graph::existLocalProperty(const std::string& name) const { return properties_.count(name) != 0; }
void Graph::delLocalProperty(const std::string& name) { properties_.erase(name); }

std::vector<std::string> Graph::getLocalProperties() const {
  std::vector<std::string> v;
  for (const auto& kv : properties_) v.push_back(kv.first);
  return v;
}

bool Graph::applyPropertyAlgorithm(const std::string& algorithm, PropertyInterface* result,
                                   std::string& errorMessage, PluginProgress* progress, DataSet* parameters) {
  PluginLister* lister = PluginLister::instance();
  const Plugin* info = lister->pluginInformation(algorithm);
  if (!info || !dynamic_cast<const PropertyAlgorithm*>(info)) {
    errorMessage = "no property algorithm named \"" + algorithm + "\"";
    return false;
  }
  if (!result) {
    errorMessage = "no result property given to \"" + algorithm + "\"";
    return false;
  }
  PropertyAlgorithmContext ctx;
  ctx.graph = this;
  ctx.dataSet = parameters;
  ctx.pluginProgress = progress;
  ctx.result = result;
  ctx.errorMessage = &errorMessage;
  std::unique_ptr<Plugin> obj(lister->getPluginObject(algorithm, &ctx));
  auto* alg = dynamic_cast<PropertyAlgorithm*>(obj.get());
  if (!alg) {
    errorMessage = "\"" + algorithm + "\" could not be created";
    return false;
  }
  if (std::string(alg->resultTypename()) != result->getTypename()) {
    errorMessage = "\"" + algorithm + "\" writes a " + alg->resultTypename() + " property, not a " +
                   result->getTypename() + " one";
    return false;
  }
  if (!alg->check(errorMessage)) return false;
  if (!alg->run()) {
    if (errorMessage.empty()) errorMessage = "\"" + algorithm + "\" failed";
    return false;
  }
  return true;
}

void Graph::holdUpdates(bool) { ++held_; }
void Graph::releaseUpdates(bool, const std::string*) {
  if (held_) --held_;
}

}  // namespace orv
