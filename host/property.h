// orvane-core typed properties: one value per node and per edge of a graph.
//
// Guarantees:
//  1. Values are indexed by element id. Plain values (numbers, Coord, Size,
//     Color, bool) are dense arrays; strings and vectors are stored only for
//     elements that were given a value. An element never set reads the
//     default value, which setAllNodeValue / setAllEdgeValue replace (for every
//     element, including ones created later).
//  2. A property made with `new XProperty(g)` or on the stack is unregistered:
//     it has no name, is not found by Graph::getProperty and is owned by whoever
//     made it. Graph::getProperty / getLocalProperty create registered ones,
//     owned by their graph.
//  3. The property classes are unrelated types: asking a graph for a
//     DoubleProperty named like an existing LayoutProperty gives null.
#ifndef ORV_PROPERTY_H
#define ORV_PROPERTY_H

#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/geometry.h"
#include "host/graph.h"

namespace orv {

class PropertyInterface {
 public:
  PropertyInterface(Graph* g, const std::string& name) : graph_(g), name_(name) {}
  virtual ~PropertyInterface() = default;
  PropertyInterface(const PropertyInterface&) = delete;
  PropertyInterface& operator=(const PropertyInterface&) = delete;
  const std::string& getName() const { return name_; }
  Graph* getGraph() const { return graph_; }
  // The kind, e.g. "layout", "double", "string", "vector<coord>".
  virtual const char* getTypename() const = 0;

 private:
  Graph* graph_;
  std::string name_;
};

namespace detail {
template <typename T>
class DenseValues {
  // bool is held in bytes: std::vector<bool> has no element to refer to, so
  // bool values are read by value.
  using Slot = std::conditional_t<std::is_same_v<T, bool>, unsigned char, T>;

 public:
  using Ref = std::conditional_t<std::is_same_v<T, bool>, bool, const T&>;
  Ref get(unsigned id) const {
    if (id < v_.size()) return v_[id];
    return def_;
  }
  void set(unsigned id, const T& val) {
    // Sized to the largest id set: resize grows the capacity geometrically,
    // and the capacity past the size is never written, so never resident.
    if (id >= v_.size()) v_.resize(size_t(id) + 1, Slot(def_));
    v_[id] = val;
  }
  void setAll(const T& val) {
    v_.clear();
    v_.shrink_to_fit();
    def_ = val;
  }
  const T& getDefault() const { return def_; }

 private:
  std::vector<Slot> v_;
  T def_{};
};
template <typename T>
class SparseValues {
 public:
  using Ref = const T&;
  const T& get(unsigned id) const {
    auto it = m_.find(id);
    return it == m_.end() ? def_ : it->second;
  }
  void set(unsigned id, const T& val) { m_[id] = val; }
  void set(unsigned id, T&& val) { m_[id] = std::move(val); }
  void setAll(const T& val) {
    m_.clear();
    def_ = val;
  }
  const T& getDefault() const { return def_; }
  bool isSet(unsigned id) const { return m_.count(id) != 0; }

 private:
  std::unordered_map<unsigned, T> m_;
  T def_{};
};
}  // namespace detail

template <typename T, template <typename> class Store>
class TypedProperty : public PropertyInterface {
 public:
  using ValueType = T;
  using PropertyInterface::PropertyInterface;
  // A reference for every kind but bool (read by value).
  typename Store<T>::Ref getNodeValue(node n) const { return nodes_.get(n.id); }
  void setNodeValue(node n, const T& v) {
    if (watched_) nodeValueChanging(n, v);
    nodes_.set(n.id, v);
  }
  // Takes v's storage where the values are stored apart (strings, vectors).
  void setNodeValue(node n, T&& v) {
    if (watched_) nodeValueChanging(n, v);
    nodes_.set(n.id, std::move(v));
  }
  void setAllNodeValue(const T& v) {
    if (watched_) allNodeValuesChanging();
    nodes_.setAll(v);
  }
  const T& getNodeDefaultValue() const { return nodes_.getDefault(); }
  typename Store<T>::Ref getEdgeValue(edge e) const { return edges_.get(e.id); }
  void setEdgeValue(edge e, const T& v) { edges_.set(e.id, v); }
  void setAllEdgeValue(const T& v) { edges_.setAll(v); }
  const T& getEdgeDefaultValue() const { return edges_.getDefault(); }
  // For sparse kinds: whether n was given a value of its own.
  template <typename S = Store<T>>
  auto hasNodeValue(node n) const -> decltype(std::declval<S>().isSet(0u)) {
    return nodes_.isSet(n.id);
  }

 protected:
  // While watching (watchNodeValues(true) until watchNodeValues(false)),
  // called before every node value is set, however the property is reached
  // (also through this base class).
  virtual void nodeValueChanging(node, const T&) {}
  virtual void allNodeValuesChanging() {}
  void watchNodeValues(bool on = true) { watched_ = on; }

 private:
  Store<T> nodes_;
  Store<T> edges_;
  bool watched_ = false;
};

#define ORV_PROPERTY(Name, T, Store, TypeName)                                        \
  class Name : public TypedProperty<T, Store> {                                       \
   public:                                                                            \
    explicit Name(Graph* g, const std::string& name = "") : TypedProperty(g, name) {} \
    const char* getTypename() const override { return TypeName; }                     \
  };

ORV_PROPERTY(DoubleProperty, double, detail::DenseValues, "double")
ORV_PROPERTY(IntegerProperty, int, detail::DenseValues, "int")
ORV_PROPERTY(BooleanProperty, bool, detail::DenseValues, "bool")
ORV_PROPERTY(SizeProperty, Size, detail::DenseValues, "size")
ORV_PROPERTY(ColorProperty, Color, detail::DenseValues, "color")
ORV_PROPERTY(StringProperty, std::string, detail::SparseValues, "string")
ORV_PROPERTY(CoordVectorProperty, std::vector<Coord>, detail::SparseValues, "vector<coord>")
ORV_PROPERTY(DoubleVectorProperty, std::vector<double>, detail::SparseValues, "vector<double>")
ORV_PROPERTY(BooleanVectorProperty, std::vector<bool>, detail::SparseValues, "vector<bool>")
#undef ORV_PROPERTY

// Node positions. Embedding: each node's incident edges of a graph ordered
// counter-clockwise by the angle of the direction to the other end (the
// float difference of the two positions), ascending from -pi as atan2 gives
// it, with atan2's signs of zero (a coincident end has angle 0, or pi or -pi
// when the difference's x is -0), ties keeping their current order. Angles
// are compared exactly, not as atan2 rounds them, so that two directions
// apart by less than atan2's rounding still follow their true order. An end
// whose direction is not finite (a NaN or infinite position) has no angle:
// such edges come after all others, in their current order.
//
// Embedding a node again is a no-op when, since its last embedding in the
// same graph by this property, neither the edges around it (their set in
// any graph, or their order: GraphStorage's node version) nor its position
// or a neighbour's position have changed: its edges are then still in
// increasing angle order, which the stable sort keeps as it is. Such nodes
// are skipped, so a whole-graph embedding costs O(1) per unchanged node.
// Once more positions have changed since the last embedding than an eighth
// of the nodes, every node is forgotten and embedded anew next time.
class LayoutProperty : public TypedProperty<Coord, detail::DenseValues> {
 public:
  // Whether an edge leaving in direction a (the float difference of its
  // ends' positions) comes before one leaving in direction b in an
  // embedding's order: a strict weak order, the one computeEmbedding sorts
  // by, for callers that keep an embedding of their own in step with it.
  static bool directionBefore(const Coord& a, const Coord& b);
  explicit LayoutProperty(Graph* g, const std::string& name = "") : TypedProperty(g, name) {}
  const char* getTypename() const override { return "layout"; }
  // Embeds every node of sg (default: the property's graph). Large graphs
  // are embedded by two threads, with the same result.
  void computeEmbedding(Graph* sg = nullptr);
  // Embeds one node of sg.
  void computeEmbedding(node n, Graph* sg = nullptr);
  // Embeds the ends of e, an edge just added to sg by sg->addEdge, in the
  // order computeEmbedding(n, sg) gives each. An end that was embedded in sg
  // just before e came, with nothing else changed around it since, has its
  // other edges in angular order already: e goes where a stable sort by angle
  // would put it, after every one of them whose angle is not above its own.
  void embedAddedEdge(edge e, Graph* sg);
  // Drops the record of past embeddings (8 bytes a node id), for a caller
  // done embedding: the next embedding of every node is done in full, with
  // the same result.
  void forgetEmbeddings();

 private:
  void embed(Graph* g, node n);
  // Whether n's last embedding was in g and n's version in g has moved by
  // just `touches` since (by nothing: no change around n).
  bool isEmbedded(const Graph* g, node n, unsigned touches = 0) const;
  // Whether embeddings in g are remembered (g is of the property's hierarchy).
  bool remembers(const Graph* g) const;
  // Before nodes of ids up to maxId are embedded in g and remembered.
  void prepareToRemember(const Graph* g, unsigned maxId);
  // Orders n's edges in g by angle, recording it when `remembered`. Touches
  // only n's slots, version and record, so distinct nodes may be ordered by
  // concurrent threads.
  void order(Graph* g, node n, bool remembered);
  // embedAddedEdge's insertion of e at one end n, given the number of times
  // sg->addEdge touched n; false, changing nothing, when n was not embedded
  // in g just before e came.
  bool insertAddedEdge(Graph* g, node n, edge e, unsigned touches);
  // Writes the embedding buffers' sorted edges, n's edges in g, into its slots.
  void refillSorted(Graph* g, node n);
  void nodeValueChanging(node n, const Coord& v) override;
  void allNodeValuesChanging() override { forgetEmbeddings(); }
  // Per node id: the graph serial and node version of its last embedding,
  // valid while no position around it changed (graph 0: none).
  struct Embedded {
    unsigned graph = 0, version = 0;
  };
  std::vector<Embedded> embedded_;
  // Positions changed since the last embedding of a node: past an eighth of
  // the nodes, forgetting every embedding is cheaper than tracking them.
  size_t moved_ = 0;
};

// ---- Graph's property templates

template <typename Prop>
Prop* Graph::findLocal(const std::string& name, bool& otherType) const {
  auto it = properties_.find(name);
  if (it == properties_.end()) return nullptr;
  Prop* p = dynamic_cast<Prop*>(it->second.get());
  otherType = p == nullptr;
  return p;
}

template <typename Prop>
Prop* Graph::getLocalProperty(const std::string& name) {
  bool other = false;
  if (Prop* p = findLocal<Prop>(name, other)) return p;
  if (other) return nullptr;
  return static_cast<Prop*>(registerProperty(std::make_unique<Prop>(this, name)));
}

template <typename Prop>
Prop* Graph::getProperty(const std::string& name) {
  for (Graph* g = this; g; g = g->parent_) {
    bool other = false;
    if (Prop* p = g->findLocal<Prop>(name, other)) return p;
    if (other) return nullptr;
  }
  return getLocalProperty<Prop>(name);
}

}  // namespace orv

#endif
