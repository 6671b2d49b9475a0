// Degenerate trees through the whole command: each gives a correct map in
// every output format, parsed back and checked against its tree, the map
// validator included where the regions can be checked.
#include <sstream>

#include "command.h"

namespace {

struct Degenerate {
  const char* what;
  const char* file;
  std::string content;
};

std::string starCsv(unsigned leaves) {
  std::ostringstream s;
  s << "id,parent\nroot,\n";
  for (unsigned i = 0; i < leaves; ++i) s << "leaf" << i << ",root\n";
  return s.str();
}

std::string chainJson(unsigned depth) {
  std::string s;
  for (unsigned i = 1; i < depth; ++i) s += "{\"name\":\"n" + std::to_string(i) + "\",\"children\":[";
  s += "{\"name\":\"bottom\"}";
  for (unsigned i = 1; i < depth; ++i) s += "]}";
  return s;
}

}  // namespace

TEST_F(Robustness, DegenerateTreesGiveSoundMaps) {
  const Degenerate cases[] = {
      {"a single node", "single.json", R"({"name": "alone", "value": 5})"},
      {"a root with one child", "one_child.json", R"({"name": "r", "children": [{"name": "only"}]})"},
      {"single-child chains at the root, in the middle and above a single file", "chains.csv",
       "path,value\nhome/u/src/main/java/A.java,3\nhome/u/src/main/java/B.java,1\nhome/u/src/README.md,2\n"
       "home/u/src/lib/only/one.c,5\n"},
      {"all weights 0", "zeros.csv", "id,parent,value\nr,,\na,r,0\nb,r,0\nc,b,0\nd,b,0\n"},
      {"one weight 1e300, the rest 1", "huge.csv",
       "id,parent,value\nr,,\nbig,r,1e300\n" +
           [] {
             std::string rows;
             for (int i = 0; i < 12; ++i) rows += "s" + std::to_string(i) + ",r,1\n";
             return rows;
           }()},
      {"duplicate names", "same.json",
       R"({"name": "same", "children": [{"name": "same"}, {"name": "same", "children": [{"name": "same"}, {"name": "same"}]}]})"},
      {"empty names", "empty_names.json",
       R"({"name": "", "children": [{"name": ""}, {"children": [{"name": ""}, {}]}]})"},
      {"names with quotes, line ends, markup and invalid UTF-8", "odd_names.csv",
       "path,value\n\"say \"\"hi\"\"/it's\",1\n\"two\nlines/a<b&c\",2\nbad\xff\xfe/\xc3\x28 "
       "byte,3\n\"tab\there/cr\rhere\",4\n"},
      {"a lone Newick leaf", "leaf.nwk", "only;"},
  };
  for (const Degenerate& c : cases) {
    SCOPED_TRACE(c.what);
    put(c.file, c.content);
    expectSoundMap(c.file, true);
  }
}

TEST_F(Robustness, AChainOneHundredThousandDeep) {
  put("chain.json", chainJson(100000));
  // Merged by default: one region named by the whole path, over its leaf.
  expectSoundMap("chain.json", true);
  EXPECT_EQ(treeOf("chain.json").size(), 2u);
  // Kept, nested rings shrink to points under the relaxation in so deep a
  // map: the outputs are checked, the regions are not. One cell for the
  // lone leaf, as the affine rule gave it: each of the 100,000 bands runs
  // along the leaf's whole outline, so the 100 cells of the proportional
  // default take 50 s and 9.5 GiB.
  expectSoundMap("chain.json", false, false, {"--keep-chains", "--discretisation", "1"});
}

TEST_F(Robustness, ARootWithOneHundredThousandLeaves) {
  put("star.csv", starCsv(100000));
  expectSoundMap("star.csv", true);
}
