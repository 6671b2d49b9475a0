// Small leaves grouped: a table of small trees with the tree each becomes,
// the invariants every grouping keeps, and a flat tree of many leaves.
#include "tool/aggregate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tool/readers.h"

using namespace tessarea;

namespace {

// One line per node in pre-order: indent by depth, name, weight as drawn,
// and the names of a group leaf's leaves.
std::string dump(const InputTree& t) {
  std::ostringstream out;
  const std::vector<uint32_t> depth = t.depths();
  const std::vector<double> weight = t.subtreeWeights();
  for (uint32_t n : t.preorder()) {
    out << std::string(2 * depth[n], ' ') << t.name[n] << " =" << weight[n];
    if (t.isGroup(n)) {
      out << " of";
      for (const GroupedLeaf& g : t.grouped[n]) out << " " << g.shown();
    }
    out << "\n";
  }
  return out.str();
}

InputTree fromCsv(const std::string& csv) {
  ReadOptions options;
  return readCsv(csv, "t.csv", options, "root");
}

// What every grouping keeps: a valid tree, every inner node's weight, and
// every input leaf once, either still a leaf or listed by one group leaf.
void expectKept(const InputTree& before, const InputTree& after, size_t leavesLeft) {
  ASSERT_NE(after.root, kNone);
  EXPECT_EQ(after.preorder().size(), after.size());
  EXPECT_EQ(after.leafCount(), leavesLeft);
  const std::vector<double> wb = before.subtreeWeights(), wa = after.subtreeWeights();
  EXPECT_DOUBLE_EQ(wa[after.root], wb[before.root]);
  size_t leaves = 0;
  for (uint32_t n = 0; n < after.size(); ++n) {
    for (uint32_t c : after.children[n]) EXPECT_EQ(after.parent[c], n);
    if (!after.isLeaf(n)) continue;
    leaves += after.isGroup(n) ? after.grouped[n].size() : 1;
    if (!after.isGroup(n)) continue;
    double sum = 0;
    for (const GroupedLeaf& g : after.grouped[n]) sum += g.weight;
    EXPECT_DOUBLE_EQ(wa[n], sum);
  }
  EXPECT_EQ(leaves, before.leafCount());
}

TEST(GroupSmallLeaves, TreesBecome) {
  struct Case {
    const char* what;
    const char* csv;
    size_t maxLeaves;
    size_t left;
    const char* tree;
  };
  const Case cases[] = {
      {"within the bound: unchanged", "path,value\na/x,1\na/y,2\nb/z,3\n", 3, 3,
       "root =6\n  a =3\n    x =1\n    y =2\n  b =3\n    z =3\n"},
      {"no bound: unchanged", "path,value\na/x,1\na/y,2\nb/z,3\n", 0, 3,
       "root =6\n  a =3\n    x =1\n    y =2\n  b =3\n    z =3\n"},
      {"the lightest two of a parent become one, last among its children",
       "path,value\na/x,1\na/y,2\na/w,9\nb/z,3\n", 3, 3,
       "root =15\n  a =12\n    w =9\n    (2 more) =3 of x y\n  b =3\n    z =3\n"},
      {"a lone light leaf of its parent stays; the next lightest pair goes",
       "path,value\na/x,1\nb/y,2\nb/z,3\nb/v,8\n", 3, 3,
       "root =14\n  a =1\n    x =1\n  b =13\n    v =8\n    (2 more) =5 of y z\n"},
      {"as few leaves as reach the bound, ties by input order", "path\nr/p\nr/q\nr/s\nr/t\n", 3, 3,
       "r =4\n  s =1\n  t =1\n  (2 more) =2 of p q\n"},
      {"a leaf without weight weighs nothing beside weighed ones", "path,value\nx,\ny,\nz,5\n", 2, 2,
       "root =5\n  z =5\n  (2 more) =0 of x y\n"},
      {"folders of a single file are folded whole into their parent's group",
       "path,value\na/x,1\nb/y,2\nc/z,3\n", 2, 2, "root =6\n  c =3\n    z =3\n  (2 more) =3 of x y\n"},
      {"a folder folded whole beside a leaf", "path,value\nd/x,1\nd/y,1\nw,5\nv,6\n", 2, 2,
       "root =13\n  v =6\n  (3 more) =7 of x y w\n"},
      {"down to one leaf", "path,value\nd/x,1\nd/y,1\nw,5\n", 1, 1, "root =7\n  (3 more) =7 of x y w\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const InputTree before = fromCsv(c.csv);
    InputTree t = fromCsv(c.csv);
    EXPECT_EQ(groupSmallLeaves(t, c.maxLeaves), c.left);
    EXPECT_EQ(dump(t), c.tree);
    expectKept(before, t, c.left);
  }
}

TEST(GroupSmallLeaves, ManyLeavesReachTheBoundAndKeepTheHeaviest) {
  std::string csv = "path,value\n";
  for (int i = 0; i < 20000; ++i)
    csv += "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + "," + std::to_string(1 + i % 1000) + "\n";
  const InputTree before = fromCsv(csv);
  InputTree t = fromCsv(csv);
  EXPECT_EQ(groupSmallLeaves(t, 1000), 1000u);
  expectKept(before, t, 1000);
  // Every leaf kept outweighs or ties every grouped leaf of its parent.
  const std::vector<double> w = t.subtreeWeights();
  for (uint32_t p = 0; p < t.size(); ++p) {
    double lightestKept = INFINITY, heaviestGrouped = -INFINITY;
    for (uint32_t c : t.children[p]) {
      if (!t.isLeaf(c)) continue;
      if (!t.isGroup(c)) lightestKept = std::min(lightestKept, w[c]);
      if (t.isGroup(c))
        for (const GroupedLeaf& g : t.grouped[c]) heaviestGrouped = std::max(heaviestGrouped, g.weight);
    }
    EXPECT_LE(heaviestGrouped, lightestKept) << t.name[p];
  }
  InputTree again = fromCsv(csv);
  groupSmallLeaves(again, 1000);
  EXPECT_EQ(dump(again), dump(t));

  // A folder per file, three levels deep: folders are folded to get there.
  std::string deep = "path,value\n";
  for (int i = 0; i < 8000; ++i)
    deep += "a" + std::to_string(i % 20) + "/b" + std::to_string(i % 400) + "/c" + std::to_string(i) + "/f," +
            std::to_string(1 + i % 97) + "\n";
  const InputTree deepBefore = fromCsv(deep);
  InputTree folded = fromCsv(deep);
  EXPECT_EQ(groupSmallLeaves(folded, 100), 100u);
  expectKept(deepBefore, folded, 100);
}

}  // namespace
