// Chains merged: a table of small trees in the formats people have, each
// with the tree it becomes, the invariants every merge keeps, and a chain
// 200,000 deep.
#include "tool/chains.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tool/readers.h"

using namespace tessarea;

namespace {

// One line per node in pre-order: indent by depth, the node's number, its
// name, its input id in brackets when there is one, the merged chain (ids,
// or #number for a node without one) and the weight the map draws.
std::string dump(const InputTree& t) {
  std::ostringstream out;
  const std::vector<uint32_t> depth = t.depths();
  const std::vector<double> weight = t.subtreeWeights();
  for (uint32_t n : t.preorder()) {
    out << std::string(2 * depth[n], ' ') << n << " " << t.name[n];
    if (!t.id[n].empty()) out << " [" << t.id[n] << "]";
    if (t.isChain(n)) {
      out << " chain";
      for (const InputNode& m : t.chain[n])
        out << " " << (m.id.empty() ? "#" + std::to_string(m.index) : m.id);
    }
    out << " =" << weight[n] << "\n";
  }
  return out.str();
}

// The leaves in pre-order: id, name and weight.
std::vector<std::string> leaves(const InputTree& t) {
  std::vector<std::string> out;
  const std::vector<double> weight = t.subtreeWeights();
  for (uint32_t n : t.preorder())
    if (t.isLeaf(n)) out.push_back(t.id[n] + " " + t.name[n] + " " + std::to_string(weight[n]));
  return out;
}

// What every merge keeps: a valid tree without an inner node whose only
// child is inner, the same leaves with the same weights in the same order,
// and one input node per chain entry or unmerged node.
void expectMerged(const InputTree& before, const InputTree& after) {
  ASSERT_NE(after.root, kNone);
  EXPECT_EQ(after.parent[after.root], kNone);
  EXPECT_EQ(after.preorder().size(), after.size());
  size_t standsFor = 0;
  for (uint32_t n = 0; n < after.size(); ++n) {
    for (uint32_t c : after.children[n]) EXPECT_EQ(after.parent[c], n);
    EXPECT_FALSE(after.children[n].size() == 1 && !after.isLeaf(after.children[n][0])) << after.name[n];
    standsFor += after.isChain(n) ? after.chain[n].size() : 1;
  }
  EXPECT_EQ(standsFor, before.size());
  EXPECT_EQ(leaves(after), leaves(before));
}

}  // namespace

TEST(Chains, EveryRunOfSingleInnerChildrenBecomesOneNode) {
  struct Case {
    const char* what;
    InputTree tree;
    size_t runs;
    const char* merged;
  };
  const ReadOptions none;
  Case cases[] = {
      {"a plain chain, nodes without ids",
       readJson(R"({"name": "a", "children": [{"name": "b", "children": [{"name": "c", "children": [
                     {"name": "x", "value": 1}, {"name": "y", "value": 2}]}]}]})",
                "t", none),
       1,
       "0 a/b/c chain #0 #1 #2 =3\n"
       "  1 x =1\n"
       "  2 y =2\n"},
      {"a root chain of paths whose top is given",
       readCsv("path,value\nr,\nr/a/b/x,5\nr/a/b/y,7\n", "t", none, "t"), 1,
       "0 r/a/b [r/a/b] chain r r/a r/a/b =12\n"
       "  1 x [r/a/b/x] =5\n"
       "  2 y [r/a/b/y] =7\n"},
      {"du -ab of an absolute path, rooted at the folder it names",
       readDu("5\t/home/u/src/x\n7\t/home/u/src/y\n12\t/home/u/src\n", "t", "t"), 0, nullptr},
      {"a chain ending in a single file, a folder of a single file",
       readCsv("path,value\nr/a/b/f,1\nr/d/g,2\nr/h,3\n", "t", none, "t"), 1,
       "0 r [r] =6\n"
       "  1 a/b [r/a/b] chain r/a r/a/b =1\n"
       "    2 f [r/a/b/f] =1\n"
       "  3 d [r/d] =2\n"
       "    4 g [r/d/g] =2\n"
       "  5 h [r/h] =3\n"},
      {"a chain in the middle, children listed before their parents",
       readCsv("id,parent,value\nx,c,1\nc,b,\nm,,\ny,c,2\nb,a,\ns,m,4\na,m,\n", "t", none, "t"), 1,
       "1 m [m] =7\n"
       "  3 s [s] =4\n"
       "  4 a/b/c [c] chain a b c =3\n"
       "    0 x [x] =1\n"
       "    2 y [y] =2\n"},
      {"a root named / not given a second one, an empty name left out",
       readNewick("((((a,b)share))usr)'/';", "t", none), 1,
       "0 /usr/share chain #0 #1 #2 #3 =2\n"
       "  1 a =1\n"
       "  2 b =1\n"},
      {"a run of empty names stays empty", readNewick("((a,b)share,((c,d)))r;", "t", none), 1,
       "0 r =4\n"
       "  1 share =2\n"
       "    2 a =1\n"
       "    3 b =1\n"
       "  4  chain #4 #5 =2\n"
       "    5 c =1\n"
       "    6 d =1\n"},
      {"a star", readCsv("path\nr/a\nr/b\nr/c\n", "t", none, "t"), 0, nullptr},
      {"a root holding a single leaf", readJson(R"({"name": "r", "children": [{"name": "x"}]})", "t", none),
       0, nullptr},
      {"a single node", readJson(R"({"name": "r", "value": 3})", "t", none), 0, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const InputTree before = c.tree;
    const std::string unmerged = dump(before);
    EXPECT_EQ(mergeChains(c.tree), c.runs);
    expectMerged(before, c.tree);
    EXPECT_EQ(dump(c.tree), c.runs ? std::string(c.merged) : unmerged);
    if (c.runs == 0) {
      EXPECT_TRUE(c.tree.chain.empty()) << "a tree without chains is left as it was";
    }
    const std::string once = dump(c.tree);
    EXPECT_EQ(mergeChains(c.tree), 0u) << "merging a merged tree again changes nothing";
    EXPECT_EQ(dump(c.tree), once);
  }
}

TEST(Chains, TwoHundredThousandDeepInOnePass) {
  const uint32_t depth = 200000;
  InputTree t;
  t.root = t.addNode("0", "d0");
  for (uint32_t i = 1; i < depth; ++i) t.attach(i - 1, t.addNode(std::to_string(i), "d" + std::to_string(i)));
  t.attach(depth - 1, t.addNode("x", "x", 1));
  t.attach(depth - 1, t.addNode("y", "y", 2));
  EXPECT_EQ(mergeChains(t), 1u);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t.id[t.root], std::to_string(depth - 1));
  ASSERT_EQ(t.chain[t.root].size(), depth);
  for (uint32_t i = 0; i < depth; ++i) ASSERT_EQ(t.chain[t.root][i].id, std::to_string(i));
  std::string path = "d0";
  for (uint32_t i = 1; i < depth; ++i) path += "/d" + std::to_string(i);
  EXPECT_EQ(t.name[t.root], path);
  EXPECT_EQ(t.subtreeWeights()[t.root], 3.0);
}
