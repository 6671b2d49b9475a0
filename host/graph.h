// orvane-core graphs: a root graph and a hierarchy of subgraphs over one storage.
//
// Guarantees:
//  1. Elements are dense ids. `node` and `edge` wrap an unsigned id; the id
//     4294967295 is invalid. Ids only grow: a deleted id is never handed out
//     again, so a newer element always has a larger id than every older one.
//  2. One storage. The root graph stores, per node, its incident edges in one
//     cyclic order (a loop appears twice), and per edge its ends. That order is
//     the edge order of the whole hierarchy: a subgraph lists a node's edges in
//     the root's order, filtered by membership, and setEdgeOrder through any
//     graph reorders the root storage.
//  3. A graph is a membership filter plus its nodes and edges in insertion
//     order. Removal keeps the order of the others. Adding an element to a
//     graph adds it to every ancestor; removing it removes it from every
//     descendant. deg, indeg and outdeg are O(1); membership tests are O(1);
//     listing a node's edges in a graph costs O(its degree in the root).
//  4. Const calls write nothing: any number of threads may read a graph
//     (list it, test membership, walk adjacencies) while none changes the
//     hierarchy.
//  5. Properties are found by name (see property.h): getProperty looks up the
//     ancestor chain, getLocalProperty uses the graph itself; both create a
//     local property when none is found.
//  6. Memory: a node costs 16 bytes in the storage plus 4 a slot of its edge
//     list's block (GraphStorage), an edge 8; each graph's lists 4 bytes an
//     element and 2 bits an id, its degree counters 4 bytes a node id. A
//     clone made as a child (cloneSubgraph) shares its parent's lists until
//     elements are added to either or removed from it alone, when it takes
//     copies (O(elements), once).
//
// Ownership: a graph owns its subgraphs and its local properties; iterators
// returned as pointers are owned (and deleted) by the caller; newGraph()'s
// result is deleted by the caller.
#ifndef ORV_GRAPH_H
#define ORV_GRAPH_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/iterator.h"

namespace orv {

constexpr unsigned kInvalidId = 4294967295u;

struct node {
  unsigned id = kInvalidId;
  node() = default;
  explicit node(unsigned i) : id(i) {}
  bool isValid() const { return id != kInvalidId; }
  bool operator==(const node& o) const { return id == o.id; }
  bool operator!=(const node& o) const { return id != o.id; }
  bool operator<(const node& o) const { return id < o.id; }
};

struct edge {
  unsigned id = kInvalidId;
  edge() = default;
  explicit edge(unsigned i) : id(i) {}
  bool isValid() const { return id != kInvalidId; }
  bool operator==(const edge& o) const { return id == o.id; }
  bool operator!=(const edge& o) const { return id != o.id; }
  bool operator<(const edge& o) const { return id < o.id; }
};

class Graph;
class PropertyInterface;
class PluginProgress;
class DataSet;

// A node's incident edges in the root, in cyclic order: a view into the
// storage, valid until an edge is added to or removed from that node (or
// the node is deleted). Edges added at other nodes leave it valid.
class EdgeSpan {
 public:
  using value_type = edge;
  using const_iterator = const edge*;
  using iterator = const edge*;
  EdgeSpan() = default;
  EdgeSpan(const edge* data, size_t size) : data_(data), size_(size) {}
  const edge* begin() const { return data_; }
  const edge* end() const { return data_ + size_; }
  const edge* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  edge operator[](size_t i) const { return data_[i]; }
  edge front() const { return data_[0]; }
  edge back() const { return data_[size_ - 1]; }
  std::vector<edge> toVector() const { return std::vector<edge>(begin(), end()); }
  friend bool operator==(const EdgeSpan& a, const EdgeSpan& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator!=(const EdgeSpan& a, const EdgeSpan& b) { return !(a == b); }

 private:
  const edge* data_ = nullptr;
  size_t size_ = 0;
};

// The root's element storage; shared by every graph of one hierarchy.
//
// The nodes' edge lists live in blocks carved from large shared chunks, not
// in a heap block per node: a node record is 16 bytes and a list costs its
// block's slots, 4 bytes each. Blocks come in capacity classes (3, 6, then
// half as large again each class); a list that outgrows its block moves to
// a block of the next class, and the block it leaves is handed to the next
// list of that class that needs one. Chunks never move, so a list stays
// where it is until its own node's edges change.
class GraphStorage {
 public:
  struct NodeData {
    unsigned block = kNoBlock;  // where the edge list starts (chunk, slot)
    unsigned degree = 0;        // edges in the list
    // Changes whenever the edges around the node change in any graph of the
    // hierarchy: an edge added or deleted, its membership of a graph, or the
    // cyclic order. Equal versions mean the node's listing in every graph is
    // the same (see LayoutProperty's embedding).
    unsigned version = 0;
    uint8_t capacityClass = 0;  // of the block, when there is one
    bool alive = false;
  };
  struct EdgeData {
    node source, target;
  };
  static constexpr unsigned kNoBlock = 4294967295u;

  GraphStorage() = default;
  GraphStorage(const GraphStorage&) = delete;
  GraphStorage& operator=(const GraphStorage&) = delete;

  std::vector<NodeData> nodes;
  std::vector<EdgeData> edges;
  // Per edge id: not yet deleted from the hierarchy. Apart from the ends,
  // 8 bytes an edge id instead of 12 (ids keep their slots after deletion).
  std::vector<bool> edgeAlive;

  // n's incident edges in cyclic order.
  EdgeSpan adjacency(node n) const {
    const NodeData& d = nodes[n.id];
    return EdgeSpan(d.degree ? slots(d.block) : nullptr, d.degree);
  }
  // The same, writable: at most deg(n) slots, none added.
  edge* mutableAdjacency(node n) { return nodes[n.id].degree ? slots(nodes[n.id].block) : nullptr; }
  // Appends e to n's list, moving the list to a larger block when full.
  void append(node n, edge e);
  // Removes every occurrence of e from n's list, keeping the order of the rest.
  void erase(node n, edge e);
  // Empties n's list and gives its block back.
  void clearAdjacency(node n);

 private:
  // A chunk holds 2^kChunkBits slots; a block is named by its chunk and its
  // first slot. A block larger than a chunk gets a chunk of its own.
  static constexpr unsigned kChunkBits = 20;
  static unsigned capacityOf(unsigned capacityClass);
  edge* slots(unsigned block) const {
    return chunks_[block >> kChunkBits].get() + (block & ((1u << kChunkBits) - 1));
  }
  unsigned allocateBlock(unsigned capacityClass);
  void releaseBlock(unsigned block, unsigned capacityClass) { free_[capacityClass].push_back(block); }

  std::vector<std::unique_ptr<edge[]>> chunks_;
  unsigned used_ = 1u << kChunkBits;         // slots taken in the last chunk (none yet: full)
  std::vector<std::vector<unsigned>> free_;  // per capacity class, blocks to hand out again
};

// The live entries of an OrderedIdList in insertion order, read without
// writing anything: a view that skips the entries of removed ids. Iterating
// costs what walking a vector does while the list holds no removed entry,
// plus one bit test per entry otherwise. size() is O(1); front() and back()
// skip removed entries from their end; operator[] is O(1) while the list
// holds no removed entry and O(i) otherwise, so index loops over a list
// with removals should take a copy (the conversion to std::vector) first.
// Valid until the list changes.
template <typename Elt>
class ElementRange {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Elt;
    using difference_type = std::ptrdiff_t;
    using pointer = const Elt*;
    using reference = const Elt&;
    const_iterator() = default;
    const_iterator(const Elt* p, const Elt* end, const uint64_t* bits) : p_(p), end_(end), bits_(bits) {
      skip();
    }
    reference operator*() const { return *p_; }
    pointer operator->() const { return p_; }
    const_iterator& operator++() {
      ++p_;
      skip();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& o) const { return p_ == o.p_; }
    bool operator!=(const const_iterator& o) const { return p_ != o.p_; }

   private:
    // bits_ is null when every entry is live.
    void skip() {
      if (bits_)
        while (p_ != end_ && !(bits_[p_->id >> 6] >> (p_->id & 63) & 1)) ++p_;
    }
    const Elt* p_ = nullptr;
    const Elt* end_ = nullptr;
    const uint64_t* bits_ = nullptr;
  };
  using iterator = const_iterator;
  using value_type = Elt;

  // `entries` holds `live` live entries; `bits` (null when all entries are
  // live) tells which ids are members.
  ElementRange(const std::vector<Elt>& entries, size_t live, const uint64_t* bits)
      : entries_(&entries), live_(live), bits_(bits) {}
  const_iterator begin() const { return {entries_->data(), entries_->data() + entries_->size(), bits_}; }
  const_iterator end() const {
    const Elt* e = entries_->data() + entries_->size();
    return {e, e, nullptr};
  }
  size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }
  // REQUIRES: !empty().
  Elt front() const { return *begin(); }
  Elt back() const {
    for (size_t i = entries_->size(); i-- > 0;)
      if (isLive((*entries_)[i])) return (*entries_)[i];
    return Elt();
  }
  // REQUIRES: i < size().
  Elt operator[](size_t i) const { return bits_ ? *std::next(begin(), std::ptrdiff_t(i)) : (*entries_)[i]; }
  // A copy of the live entries.
  operator std::vector<Elt>() const {
    if (!bits_) return *entries_;
    std::vector<Elt> v;
    v.reserve(live_);
    for (Elt e : *this) v.push_back(e);
    return v;
  }
  friend bool operator==(const ElementRange& a, const ElementRange& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const ElementRange& a, const std::vector<Elt>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const std::vector<Elt>& a, const ElementRange& b) { return b == a; }
  friend bool operator!=(const ElementRange& a, const ElementRange& b) { return !(a == b); }
  friend bool operator!=(const ElementRange& a, const std::vector<Elt>& b) { return !(a == b); }
  friend bool operator!=(const std::vector<Elt>& a, const ElementRange& b) { return !(b == a); }

 private:
  bool isLive(Elt e) const { return !bits_ || (bits_[e.id >> 6] >> (e.id & 63) & 1); }
  const std::vector<Elt>* entries_;
  size_t live_;
  const uint64_t* bits_;
};

// Insertion-ordered list of ids with O(1) membership and removal. Membership
// is one bit per id, and one more bit per id tells which ids have an entry,
// so a list costs 4 bytes per entry plus 2 bits per id of the whole
// hierarchy. A removed id leaves its entry behind, dead, until the list is
// compacted, which happens in the mutating calls only: in remove() once dead
// entries outnumber live ones (amortised O(1) a removal), and in add() when
// the id added still has a dead entry (so a member has exactly one entry).
// Reading never writes, so any number of threads may read a list that no
// thread changes.
template <typename Elt>
class OrderedIdList {
 public:
  // e must not be in the list.
  void add(Elt e) {
    const size_t word = e.id >> 6;
    if (bits_.size() <= word) {
      bits_.resize(word + 1, 0);
      listed_.resize(word + 1, 0);
    }
    if (listed_[word] & bit(e.id)) compact();
    bits_[word] |= bit(e.id);
    listed_[word] |= bit(e.id);
    list_.push_back(e);
    ++live_;
  }
  // e must be in the list.
  void remove(Elt e) {
    bits_[e.id >> 6] &= ~bit(e.id);
    --live_;
    if (list_.size() > 64 && list_.size() - live_ > live_) compact();
  }
  // Room for `entries` more adds of ids below `idBound`, allocated at once.
  void reserve(size_t entries, size_t idBound) {
    list_.reserve(list_.size() + entries);
    bits_.reserve((idBound + 63) >> 6);
    listed_.reserve((idBound + 63) >> 6);
  }
  bool contains(Elt e) const { return (e.id >> 6) < bits_.size() && (bits_[e.id >> 6] & bit(e.id)) != 0; }
  size_t size() const { return live_; }
  // The live entries, in insertion order.
  ElementRange<Elt> live() const {
    return ElementRange<Elt>(list_, live_, list_.size() == live_ ? nullptr : bits_.data());
  }
  // Makes this list hold o's live entries, in o's order, and nothing else.
  void assignLive(const OrderedIdList& o) {
    list_ = o.live();
    bits_ = o.bits_;
    listed_ = o.bits_;
    live_ = o.live_;
  }
  void clear() {
    list_.clear();
    bits_.clear();
    listed_.clear();
    live_ = 0;
  }

 private:
  static uint64_t bit(unsigned id) { return uint64_t(1) << (id & 63); }
  // Drops the dead entries, keeping the order of the others.
  void compact() {
    size_t w = 0;
    for (Elt e : list_) {
      if (contains(e))
        list_[w++] = e;
      else
        listed_[e.id >> 6] &= ~bit(e.id);
    }
    list_.resize(w);
  }
  std::vector<Elt> list_;
  std::vector<uint64_t> bits_;    // members
  std::vector<uint64_t> listed_;  // ids with an entry in list_, live or dead
  size_t live_ = 0;
};

// Per node id, how many edges of one graph enter and leave it. Both counts
// of a node sit side by side, 16 bits each until a count passes 65535, then
// 32 bits each for every node: the nodes of a map's meshes have a handful
// of edges, so 4 bytes a node id instead of 8. Sized to the largest id seen:
// resize grows the capacity geometrically, and the capacity past the size
// is never written, so never resident.
class DegreeCounts {
 public:
  unsigned in(unsigned id) const {
    if (wide_.empty()) return id < narrow_.size() ? narrow_[id].in : 0;
    return id < wide_.size() ? wide_[id].in : 0;
  }
  unsigned out(unsigned id) const {
    if (wide_.empty()) return id < narrow_.size() ? narrow_[id].out : 0;
    return id < wide_.size() ? wide_[id].out : 0;
  }
  // Room for the counts of the ids below `idBound`, allocated at once.
  void reserve(size_t idBound) {
    if (wide_.empty())
      narrow_.reserve(idBound);
    else
      wide_.reserve(idBound);
  }
  // One more edge from `source` to `target`.
  void add(unsigned source, unsigned target) {
    if (wide_.empty()) {
      grow(narrow_, source, target);
      if (narrow_[source].out < 0xffff && narrow_[target].in < 0xffff) {
        ++narrow_[source].out;
        ++narrow_[target].in;
        return;
      }
      widen();
    }
    grow(wide_, source, target);
    ++wide_[source].out;
    ++wide_[target].in;
  }
  // One edge fewer from `source` to `target` (counted before).
  void remove(unsigned source, unsigned target) {
    if (wide_.empty()) {
      --narrow_[source].out;
      --narrow_[target].in;
    } else {
      --wide_[source].out;
      --wide_[target].in;
    }
  }

 private:
  template <typename T>
  struct Counts {
    T in = 0, out = 0;
  };
  template <typename T>
  static void grow(std::vector<Counts<T>>& v, unsigned source, unsigned target) {
    const size_t needed = size_t(std::max(source, target)) + 1;
    if (v.size() < needed) v.resize(needed);
  }
  void widen() {
    wide_.resize(narrow_.size());
    for (size_t i = 0; i < narrow_.size(); ++i) wide_[i] = {narrow_[i].in, narrow_[i].out};
    narrow_.clear();
    narrow_.shrink_to_fit();
  }
  std::vector<Counts<uint16_t>> narrow_;
  std::vector<Counts<unsigned>> wide_;  // in use once a count passed 65535
};

class Graph {
 public:
  // A new, empty root graph.
  Graph();
  virtual ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // ---- hierarchy
  // An empty subgraph of this graph.
  Graph* addSubGraph(const std::string& name = "unnamed");
  // A subgraph holding every node and edge of this graph; a child of this
  // graph, or of its parent when addSibling is true.
  Graph* cloneSubgraph(const std::string& name = "unnamed", bool addSibling = false);
  // Deletes `sg` (a child of this graph) with all its descendants and their
  // local properties. The elements stay in this graph.
  void removeSubgraph(Graph* sg);
  Graph* parentGraph() const { return parent_; }
  Graph* rootGraph() const { return root_; }
  bool isSubGraph(const Graph* sg) const;             // a direct child
  std::vector<Graph*> subGraphs() const;              // the direct children, in creation order
  Graph* getSubGraph(const std::string& name) const;  // a direct child, or null
  const std::string& getName() const { return name_; }
  void setName(const std::string& name) { name_ = name; }

  // ---- elements
  node addNode();        // a new node, in this graph and every ancestor
  void addNode(node n);  // an existing node of the hierarchy, into this graph
  void addNodes(const std::vector<node>& nodes);
  // Room for `nodes` new nodes and `edges` new edges to come through this
  // graph, allocated at once instead of by repeated doubling: in the storage
  // and in the element lists and degree counters of this graph and its
  // ancestors. Changes no result or id; a number too small means growth as
  // usual past it.
  void reserve(size_t nodes, size_t edges);
  edge addEdge(node src, node tgt);  // both ends must be elements of this graph
  void addEdge(edge e);              // an existing edge (its ends join too)
  // New edges, one a pair of ends (source, target; both elements of this
  // graph): the i-th pair becomes the edge of id edgeCapacity() + i (as it
  // was before the call). The storage (each edge at the end of both its
  // ends' cyclic orders, in the order given), the element lists and degree
  // counters of this graph and its ancestors, and the node versions end as
  // `ends.size()` addEdge calls in that order leave them; an embedding is the
  // caller's to restore (LayoutProperty::computeEmbedding, which sorts the
  // ends' edges stably by angle, puts them where the addEdge calls each
  // followed by LayoutProperty::embedAddedEdge would). The lists of each
  // graph and the storage are filled side by side (host/parallel.h), each
  // after one reservation. O(k) for k edges.
  void addEdges(const std::vector<std::pair<node, node>>& ends);
  // Splits e, an edge of this graph between `near` and another node (not a
  // loop), at `mid`, a node of this graph: e leaves the hierarchy, and the
  // edges near->mid and mid->far of ids edgeCapacity() and one more (as they
  // were before the call) come in, in this graph and its ancestors; they are
  // returned in that order. At the far end the new half takes e's place
  // among the far node's edges of this graph. The storage, the lists and
  // counters of every graph, and the node versions end as this sequence
  // leaves them:
  //   L = inOutEdges(far); delEdge(e, true); a = addEdge(near, mid);
  //   b = addEdge(mid, far); setEdgeOrder(far, L with e replaced by b);
  // so `near`'s new edge is its last, its order the caller's to restore, and
  // an edge at far that this graph does not hold and that stood after e
  // moves one slot earlier. O(deg(far) + deg(near)) and the cost of delEdge,
  // without listing or sorting the far node's edges.
  std::pair<edge, edge> splitEdge(edge e, node near, node mid);
  // Removes n with its incident edges from this graph and its descendants, or
  // from the whole hierarchy (storage freed) when deleteInAllGraphs is true.
  void delNode(node n, bool deleteInAllGraphs = false);
  void delEdge(edge e, bool deleteInAllGraphs = false);

  bool isElement(node n) const { return nodeList().contains(n); }
  bool isElement(edge e) const { return edgeList().contains(e); }
  // The first edge of the graph joining the two nodes (src to tgt, or either
  // way when directed is false), or the invalid edge.
  edge existEdge(node src, node tgt, bool directed = true) const;
  node source(edge e) const { return store_->edges[e.id].source; }
  node target(edge e) const { return store_->edges[e.id].target; }
  node opposite(edge e, node n) const {
    const auto& d = store_->edges[e.id];
    return d.source == n ? d.target : d.source;
  }
  unsigned deg(node n) const { return indeg(n) + outdeg(n); }
  unsigned indeg(node n) const { return degreeCounts().in(n.id); }
  unsigned outdeg(node n) const { return degreeCounts().out(n.id); }
  unsigned numberOfNodes() const { return unsigned(nodeList().size()); }
  unsigned numberOfEdges() const { return unsigned(edgeList().size()); }
  // The first node (in node order) without in-edges, or the invalid node.
  node sourceNode() const;
  node getOneNode() const;  // the first node in node order, or invalid
  // The i-th in-neighbour (from 1) in the cyclic order, or invalid.
  node inNeighbour(node n, unsigned i = 1) const;
  // Reorders n's edges: the slots the given edges hold in n's cyclic order
  // are refilled with them in the given order; every other edge keeps its slot.
  // `order` must name each of those edges as often as n holds it (a loop
  // twice); an order that is not such a rearrangement changes nothing.
  // O(k log k + deg(n) log k) for k given edges.
  void setEdgeOrder(node n, const std::vector<edge>& order);
  // Swaps the places of two edges of n in its cyclic order.
  void swapEdgeOrder(node n, edge e1, edge e2);

  // ---- fast, allocation-free access (do not add or delete while iterating)
  // Nodes and edges in insertion order. Reading writes nothing, so threads
  // may list a graph at the same time while none changes it.
  ElementRange<node> nodes() const { return nodeList().live(); }
  ElementRange<edge> edges() const { return edgeList().live(); }
  // Calls f(edge) for n's incident edges of this graph, in cyclic order.
  template <typename F>
  void forEachInOutEdge(node n, F&& f) const {
    const EdgeSpan adj = store_->adjacency(n);
    // When the graph holds as many of n's edges as the root lists, it holds
    // them all: no membership test per edge.
    if (deg(n) == adj.size()) {
      for (edge e : adj) f(e);
      return;
    }
    const OrderedIdList<edge>& members = edgeList();
    for (edge e : adj)
      if (members.contains(e)) f(e);
  }
  // n's incident edges / neighbours / out-neighbours of this graph, in order.
  std::vector<edge> inOutEdges(node n) const;
  std::vector<node> inOutNodes(node n) const;
  std::vector<node> outNodes(node n) const;
  std::vector<edge> outEdges(node n) const;
  // The raw root adjacency of n (all graphs); for tight loops in the root.
  EdgeSpan rootAdjacency(node n) const { return store_->adjacency(n); }

  // ---- iterators in the framework's style (caller deletes)
  Iterator<node>* getNodes() const;
  Iterator<edge>* getEdges() const;
  Iterator<node>* getInNodes(node n) const;
  Iterator<node>* getOutNodes(node n) const;
  Iterator<node>* getInOutNodes(node n) const;
  Iterator<edge>* getInEdges(node n) const;
  Iterator<edge>* getOutEdges(node n) const;
  Iterator<edge>* getInOutEdges(node n) const;

  // ---- properties (see property.h for the typed accessors)
  template <typename Prop>
  Prop* getProperty(const std::string& name);
  template <typename Prop>
  Prop* getLocalProperty(const std::string& name);
  PropertyInterface* getProperty(const std::string& name) const;  // visible, or null
  PropertyInterface* getLocalPropertyInterface(const std::string& name) const;
  bool existProperty(const std::string& name) const;
  bool existLocalProperty(const std::string& name) const;
  void delLocalProperty(const std::string& name);
  std::vector<std::string> getLocalProperties() const;

  // Runs the property algorithm registered under `algorithm` with `result`
  // as its output. False with a message for an unknown name, a result of the
  // wrong kind, or a failing algorithm.
  bool applyPropertyAlgorithm(const std::string& algorithm, PropertyInterface* result,
                              std::string& errorMessage, PluginProgress* progress = nullptr,
                              DataSet* parameters = nullptr);

  // ---- update bracket: an opening and a closing call around a batch of
  // changes; they nest. Nothing in orvane-core depends on them today; they
  // mark where observers would be held and released.
  void holdUpdates(bool recordChanges);
  void releaseUpdates(bool recordChanges, const std::string* reason);
  unsigned heldUpdates() const { return held_; }

  // Storage shared by the hierarchy (for services that walk the root).
  const GraphStorage& storage() const { return *store_; }
  // A number no other graph of this process has had: unlike the graph's
  // address, it is never handed to a graph made after this one is deleted.
  unsigned serial() const { return serial_; }
  // Capacity of id space: every node id is below nodeCapacity().
  unsigned nodeCapacity() const { return unsigned(store_->nodes.size()); }
  unsigned edgeCapacity() const { return unsigned(store_->edges.size()); }

 private:
  Graph(Graph* parent, const std::string& name);
  void addNodeLocal(node n);
  void addEdgeLocal(edge e);
  void removeNodeHere(node n);  // this graph and descendants
  void removeEdgeHere(edge e);  // this graph and descendants
  // setEdgeOrder without its check: `order` must be a rearrangement of the
  // edges in some of n's slots, `sortedOrder` the same edges sorted by id
  // (unused, and may be empty, when `order` names every slot).
  void refillSlots(node n, const std::vector<edge>& order, const std::vector<edge>& sortedOrder);
  // refillSlots with the test of whether n's slot p holds one of `order`'s
  // edges given (asked of each slot before it is refilled).
  template <typename IsNamedSlot>
  void refillSlotsWith(node n, const std::vector<edge>& order, IsNamedSlot isNamedSlot);
  // Takes p as this graph's property of p's name; returns it.
  PropertyInterface* registerProperty(std::unique_ptr<PropertyInterface> p);
  template <typename Prop>
  Prop* findLocal(const std::string& name, bool& otherType) const;

  // The edges around n changed (see GraphStorage::NodeData::version).
  void touch(node n) { ++store_->nodes[n.id].version; }

  Graph* parent_;
  Graph* root_;
  unsigned serial_;
  std::shared_ptr<GraphStorage> store_;
  std::string name_;
  std::vector<std::unique_ptr<Graph>> children_;
  // The lists and counters of this graph: its own, or those of the graph it
  // mirrors.
  const OrderedIdList<node>& nodeList() const { return mirror_ ? mirror_->nodeList() : nodes_; }
  const OrderedIdList<edge>& edgeList() const { return mirror_ ? mirror_->edgeList() : edges_; }
  const DegreeCounts& degreeCounts() const { return mirror_ ? mirror_->degreeCounts() : degrees_; }
  // A mirror takes copies of its parent's lists and counters and mirrors no more.
  void ownLists();
  // Before elements are added to this graph: it, and every child that
  // mirrors it, holds lists of its own.
  void beforeAdding() {
    if (mirror_) ownLists();
    if (mirrors_)
      for (const auto& c : children_)
        if (c->mirror_ == this) c->ownLists();
  }

  OrderedIdList<node> nodes_;
  OrderedIdList<edge> edges_;
  DegreeCounts degrees_;
  // A clone made by cloneSubgraph holds its parent's elements in its
  // parent's order, and keeps no lists of its own (the parent's are read:
  // 12 bytes a node and 4 an edge less) until elements are added to either
  // or removed from the clone alone. Removals through the parent reach the
  // view as they come.
  Graph* mirror_ = nullptr;
  unsigned mirrors_ = 0;  // children mirroring this graph
  std::map<std::string, std::unique_ptr<PropertyInterface>> properties_;
  unsigned held_ = 0;
  std::vector<edge> orderScratch_[2];  // setEdgeOrder's buffers, reused

  friend class PropertyInterface;
  friend class LayoutProperty;  // embeds orders it builds from n's own edges
};

// A new root graph; the caller deletes it.
Graph* newGraph();

// Walks n's edges in g's cyclic order, starting with the edge after `e` (after
// its first slot, for a loop) and ending with `e` itself: deg(n) edges in all.
// When e is not one of n's edges in g, it walks them from the first.
class EdgeMapIterator : public Iterator<edge> {
 public:
  EdgeMapIterator(const Graph* g, edge e, node n);
  bool hasNext() override { return i_ < list_.size(); }
  edge next() override { return list_[i_++]; }

 private:
  std::vector<edge> list_;
  size_t i_ = 0;
};

}  // namespace orv

#include "host/property.h"

#endif
