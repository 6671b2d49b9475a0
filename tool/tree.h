// The tree as the readers hand it over: a plain rooted tree of named,
// optionally weighted nodes, kept apart from the graph the plugin runs on.
//
// Guarantees:
//  1. Nodes are numbered 0 .. size()-1 in input order (the order in which the
//     input presents them; nodes a path input implies are numbered where
//     they are first implied, and a synthetic root last). Node `root` has parent kNone; every other node
//     has exactly one parent, and `children` lists each node's children in
//     input order. Every node is reachable from the root.
//  2. `id` is the input's own identifier of a node, or empty when the input
//     has none (then the node's index stands for it); `name` is its display
//     name; `weight` is its weight when the input gave one (NaN otherwise).
//     Only leaf weights matter: a parent's weight is the sum of its leaves'.
//  3. Every walk (sums, depths, pre-order) uses an explicit stack: chains of
//     any depth are fine.
//  4. `chain` is empty as the readers hand the tree over; once chains are
//     merged (chains.h) it holds, per node, the input nodes the node stands
//     for, top-down, or nothing for a node that stands for itself alone.
//  5. `grouped` is empty likewise; once small leaves are grouped
//     (aggregate.h) it holds, per node, the leaves a group leaf stands for,
//     or nothing for every other node.
#ifndef TESSAREA_TOOL_TREE_H
#define TESSAREA_TOOL_TREE_H

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tool/errors.h"

namespace tessarea {

constexpr uint32_t kNone = 0xffffffffu;

// Path inputs (du, csv paths, ncdu, folders) give a node its path as id only
// while that path is at most kMaxPathId bytes long; a deeper node has no id,
// so its number stands for it. Ids, and every output that writes them, thus
// grow linearly with the input however deep its paths go: one du line of
// 100,000 parts would otherwise hold 100,000 prefixes of itself.
constexpr size_t kMaxPathId = 256;

// The id of a node named `name` whose parent's path is `parentLength` bytes
// long and has the id `parentId` (a parentLength of 0 for a top-level node):
// the parent's path, `delimiter` and `name` when that is at most kMaxPathId
// bytes, else empty. `length` receives the length of the node's path.
std::string childPathId(const std::string& parentId, uint64_t parentLength, char delimiter,
                        const std::string& name, uint64_t& length);

// A node of the tree as the reader numbered it, with its input id (empty
// when the input gave none).
struct InputNode {
  uint32_t index;
  std::string id;
};

// A leaf that aggregation folded into a group leaf: its number and input id
// before the grouping, its name and the weight it had as drawn.
struct GroupedLeaf {
  uint32_t index;
  std::string id;
  std::string name;
  double weight;
  // What a reader is shown: the name, else the id, else the number.
  std::string shown() const { return !name.empty() ? name : !id.empty() ? id : std::to_string(index); }
};

struct InputTree {
  std::vector<uint32_t> parent;
  std::vector<std::vector<uint32_t>> children;
  std::vector<std::string> id;
  std::vector<std::string> name;
  std::vector<double> weight;
  std::vector<std::vector<InputNode>> chain;
  std::vector<std::vector<GroupedLeaf>> grouped;
  uint32_t root = kNone;

  size_t size() const { return parent.size(); }
  bool isLeaf(uint32_t n) const { return children[n].empty(); }
  // Whether node n stands for a merged chain of input nodes.
  bool isChain(uint32_t n) const { return !chain.empty() && !chain[n].empty(); }
  // Whether node n is a group leaf standing for several input leaves.
  bool isGroup(uint32_t n) const { return !grouped.empty() && !grouped[n].empty(); }
  // Appends a node (no parent yet) and returns its index.
  uint32_t addNode(std::string nodeId, std::string nodeName,
                   double nodeWeight = std::numeric_limits<double>::quiet_NaN());
  // Makes `child` the last child of `parent`.
  void attach(uint32_t parentNode, uint32_t child);

  // Nodes in pre-order: a node before its children, children in order.
  std::vector<uint32_t> preorder() const;
  // Depth of every node (the root 0).
  std::vector<uint32_t> depths() const;
  // The number of leaves.
  size_t leafCount() const;
  // Every node's weight as drawn: a leaf's given weight (0 when it has none
  // while other leaves have one, 1 when no leaf has one), a parent's the sum
  // of its leaves'.
  std::vector<double> subtreeWeights() const;
  // The id to show for node n: its input id, or its index when it has none.
  std::string displayId(uint32_t n) const;
};

// Builds a tree from a table of nodes (id, parent id), as d3's stratify
// does: exactly one row without a parent (absent or empty), ids unique,
// every parent an id of the table, no cycles. Rows become nodes in row
// order; children keep row order.
class TableBuilder {
 public:
  // `file` names the input in messages.
  explicit TableBuilder(std::string file) : file_(std::move(file)) {}
  // One row. An empty `parentId` with hasParent false marks a root.
  // Throws InputError on a repeated id.
  void add(const std::string& nodeId, bool hasParent, const std::string& parentId,
           const std::string& nodeName, double nodeWeight, SourcePos pos);
  // Links the rows. Throws InputError for no root, a second root, an unknown
  // parent or a cycle, naming the row at fault.
  InputTree build();

 private:
  std::string file_;
  InputTree tree_;
  std::vector<std::string> parentIds_;
  std::vector<bool> hasParent_;
  std::vector<SourcePos> pos_;
  std::unordered_map<std::string, uint32_t> index_;
};

// Builds a tree from paths ("a/b/c"), as a disk-usage listing gives them:
// every prefix of a path is a node, created when first needed; the node's
// id is the path up to it (while at most kMaxPathId bytes) and its name the
// last component. Empty components
// (a leading, doubled or trailing delimiter) are skipped. Several top-level
// entries get one synthetic root named `rootName` (id empty). Roots people
// recognise:
//  - paths that share a prefix are rooted at the deepest common folder:
//    folders no line gives that hold one folder each are left out above it
//    (du -ab /home/you/src roots at src, the folder du was asked about);
//  - a root named "." or ".." takes the real name of the folder it stands
//    for when `fromHere` (the listing was made in the current folder, as
//    when it comes through a pipe), else `rootName`.
class PathBuilder {
 public:
  PathBuilder(std::string file, char delimiter, std::string rootName, bool fromHere = false)
      : file_(std::move(file)), delimiter_(delimiter), rootName_(std::move(rootName)), fromHere_(fromHere) {}
  // Throws InputError for an empty path or a path given twice.
  void add(const std::string& path, double nodeWeight, SourcePos pos,
           const std::string& nodeName = std::string());
  // Throws InputError when no path was given.
  InputTree build();

 private:
  // The nodes by parent and last component: open addressing over node
  // numbers, a slot holding 32 bits of its key's hash above the node's
  // number + 1 (0 an empty slot), so that probing and growing touch no
  // string and a path of millions of lines costs one table, not a heap block
  // a node. A node's name is its component while paths are added (the names
  // a name column gives are set by build()).
  class ChildIndex {
   public:
    // The node filed under `hash` that `same` accepts, or kNone.
    template <class Same>
    uint32_t find(uint32_t hash, Same same) const {
      if (slots_.empty()) return kNone;
      const size_t mask = slots_.size() - 1;
      for (size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask)
        if (uint32_t(slots_[i] >> 32) == hash && same(uint32_t(slots_[i]) - 1))
          return uint32_t(slots_[i]) - 1;
      return kNone;
    }
    void insert(uint32_t hash, uint32_t node);

   private:
    std::vector<uint64_t> slots_;
    size_t used_ = 0;
  };

  std::string file_;
  char delimiter_;
  std::string rootName_;
  bool fromHere_;
  InputTree tree_;
  std::vector<uint32_t> topLevel_;
  std::vector<bool> given_;
  std::vector<SourcePos> pos_;
  ChildIndex index_;
  std::vector<std::pair<uint32_t, std::string>> names_;
};

// An InputError naming the file and a node when the weights of the leaves
// under it add up past the largest double: its region's share of the map
// would be no number. The node named is the deepest such one, by name, else
// by id. O(nodes).
void checkWeightSums(const InputTree& tree, const std::string& file);

}  // namespace tessarea

#endif
