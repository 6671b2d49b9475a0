// Readers against the fixture folders: every file in valid/ reads as the
// tree its .tree file draws; every file in invalid/ fails with the message
// of its .error file. A .options file holds "weight F", "name F",
// "delimiter C" or "tree T" lines. The NEXUS fixtures are real files from
// Debian packages: beast_primates.nex is Primates_starting_tree.nex of
// beast-mcmc-examples 1.10.4 (LGPL-3+), garli_mkv.best.all.tre is
// exampleRuns/mkv/mkv.best.all.tre of garli-examples 2.1 (GPL-3+), and
// invalid/beast_apes_no_tree.nex is apes.nex of beast-mcmc-examples.
// Then chains 100,000 deep in every text format.
#include "tool/readers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "tool/links.h"

namespace fs = std::filesystem;
using namespace tessarea;

namespace {

const fs::path kFixtures = fs::path(TESSAREA_SOURCE_DIR) / "tests" / "tool";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ReadOptions optionsFor(const fs::path& fixture) {
  ReadOptions o;
  std::ifstream in(fixture.string() + ".options");
  std::string key, value;
  while (in >> key >> value) {
    if (key == "weight") o.weightField = value;
    if (key == "name") o.nameField = value;
    if (key == "delimiter") o.delimiter = value[0];
    if (key == "tree") o.tree = value;
  }
  return o;
}

// One line per node in pre-order: indent by depth, the name, the input id
// in brackets when there is one, and the weight the map draws.
std::string dump(const InputTree& t) {
  std::ostringstream out;
  const std::vector<uint32_t> depth = t.depths();
  const std::vector<double> weight = t.subtreeWeights();
  for (uint32_t n : t.preorder()) {
    out << std::string(2 * depth[n], ' ') << t.name[n];
    if (!t.id[n].empty()) out << " [" << t.id[n] << "]";
    out << " =" << weight[n] << "\n";
  }
  return out.str();
}

bool isFixture(const fs::path& p) {
  std::string ext = p.extension().string();
  return ext != ".tree" && ext != ".error" && ext != ".options";
}

std::vector<fs::path> fixtures(const char* folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(kFixtures / folder))
    if (isFixture(e.path())) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Tree invariants every reader promises.
void expectValidTree(const InputTree& t, const std::string& what) {
  ASSERT_NE(t.root, kNone) << what;
  EXPECT_EQ(t.parent[t.root], kNone) << what;
  EXPECT_EQ(t.preorder().size(), t.size()) << what << ": every node is reachable from the root";
  for (uint32_t n = 0; n < t.size(); ++n)
    for (uint32_t c : t.children[n]) EXPECT_EQ(t.parent[c], n) << what;
}

}  // namespace

TEST(Readers, ValidFixturesReadAsTheirTrees) {
  const auto files = fixtures("valid");
  ASSERT_FALSE(files.empty());
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    ReadResult r = readInput(f.string(), Format::Auto, optionsFor(f));
    expectValidTree(r.tree, f.filename().string());
    ASSERT_TRUE(fs::exists(f.string() + ".tree")) << "a valid fixture needs the tree it reads as";
    EXPECT_EQ(dump(r.tree), slurp(f.string() + ".tree"));
  }
}

TEST(Readers, InvalidFixturesFailWithTheirMessages) {
  const auto files = fixtures("invalid");
  ASSERT_FALSE(files.empty());
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    std::string expected = slurp(f.string() + ".error");
    ASSERT_FALSE(expected.empty()) << "an invalid fixture needs the message it must produce";
    expected.erase(expected.find_last_not_of("\n") + 1);
    try {
      readInput(f.string(), Format::Auto, optionsFor(f));
      ADD_FAILURE() << "read without an error";
    } catch (const InputError& e) {
      std::string got = e.what();
      // The message starts with the path as given; the fixture holds it from the file name on.
      EXPECT_EQ(got.substr(got.size() >= expected.size() ? got.size() - expected.size() : 0), expected);
      EXPECT_EQ(got.rfind(f.string(), 0), 0u) << got;
    }
  }
}

TEST(Readers, DetectionFollowsExtensionThenContent) {
  struct Case {
    const char* text;
    Format format;
  };
  const Case cases[] = {
      {"{\"name\": \"r\"}", Format::Json},
      {"[{\"id\": 1}]", Format::Json},
      {"[1, 0, {}, [{\"name\": \"/\"}]]", Format::Ncdu},
      {"(a,b);", Format::Newick},
      {"12\ta/b\n", Format::Du},
      {"path,size\na,1\n", Format::Csv},
  };
  const fs::path dir = fs::temp_directory_path() / "tessarea_detect";
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path p = dir / "input";  // no extension: the content decides
    std::ofstream(p) << c.text;
    EXPECT_EQ(readInput(p.string(), Format::Auto, {}).format, c.format);
  }
  std::ofstream(dir / "words") << "just some words\n";
  EXPECT_THROW(readInput((dir / "words").string(), Format::Auto, {}), InputError);
  EXPECT_THROW(readInput((dir / "missing.json").string(), Format::Auto, {}), FileError);
  EXPECT_THROW(readInput((dir / "input").string(), Format::Dir, {}), UsageError);
  std::ofstream(dir / "flat.json") << "[{\"id\": 1}]";
  EXPECT_THROW(readInput((dir / "flat.json").string(), Format::Ncdu, {}), InputError);
}

// A chain of `depth` nodes in each text format, and what every reader must
// make of it: a path of that depth, read without recursion.
TEST(Readers, ChainsOneHundredThousandDeep) {
  const unsigned depth = 100000;
  std::string nested, newick, flat = "[", table = "id,parent\n", du;
  for (unsigned i = 0; i < depth; ++i) nested += "{\"name\":\"n" + std::to_string(i) + "\",\"children\":[";
  for (unsigned i = 0; i < depth; ++i) nested += "]}";
  newick = std::string(depth - 1, '(') + "leaf";
  for (unsigned i = 1; i < depth; ++i) newick += ")n";
  newick += ";";
  for (unsigned i = 0; i < depth; ++i) {
    std::string id = std::to_string(i), parent = i ? std::to_string(i - 1) : "";
    flat += std::string(i ? "," : "") + "{\"id\":" + id + (i ? ",\"parent\":" + parent : "") + "}";
    table += id + "," + parent + "\n";
  }
  flat += "]";
  const ReadOptions none;
  struct Case {
    const char* what;
    InputTree tree;
  };
  Case cases[] = {{"nested json", readJson(nested, "chain", none)},
                  {"flat json", readJson(flat, "chain", none)},
                  {"csv table", readCsv(table, "chain", none, "chain")},
                  {"newick", readNewick(newick, "chain", none)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectValidTree(c.tree, c.what);
    ASSERT_EQ(c.tree.size(), depth);
    EXPECT_EQ(c.tree.leafCount(), 1u);
    const std::vector<uint32_t> d = c.tree.depths();
    EXPECT_EQ(*std::max_element(d.begin(), d.end()), depth - 1);
    EXPECT_EQ(c.tree.subtreeWeights()[c.tree.root], 1.0);
  }
}

// Path inputs 20,000 deep, and a folder 30 deep: a node's id is its path
// while that is short, and nothing beyond (its number stands for it), so
// the ids of the whole tree take space linear in its size and stay unique.
TEST(Readers, PathIdsStayShortAndUnique) {
  const unsigned depth = 20000;
  std::string path, ncdu = "[1, 2, {}, ";
  for (unsigned i = 0; i < depth; ++i) {
    path += (i ? "/p" : "p") + std::to_string(i);
    ncdu += "[{\"name\": \"p" + std::to_string(i) + "\"}, ";
  }
  ncdu += "{\"name\": \"leaf\", \"asize\": 1}" + std::string(depth, ']') + "]";
  const fs::path folder = fs::temp_directory_path() / "tessarea_path_ids";
  fs::remove_all(folder);
  fs::path deep = folder / "p0";
  for (unsigned i = 1; i < 30; ++i) deep /= "p" + std::to_string(i) + std::string(20, 'x');
  fs::create_directories(deep);
  std::ofstream(deep / "leaf") << "data";
  unsigned skipped = 0;
  struct Case {
    const char* what;
    InputTree tree;
    const char* firstIds;  // the ids of the nodes below the top one, joined by " "
  };
  Case cases[] = {
      // A second path beside the deep one keeps p0 the deepest common folder.
      {"du", readDu("1\t" + path + "\n1\tp0/q\n", "deep.du", "deep"), "p0/p1 p0/p1/p2"},
      {"csv paths", readCsv("path,size\n" + path + ",1\np0/q,1\n", "deep.csv", {}, "deep"), "p0/p1 p0/p1/p2"},
      {"ncdu", readJson(ncdu, "deep.json", {}), "p0/p1 p0/p1/p2"},
      {"folder", readDirectory(folder.string(), skipped), "p0 p0/p1xxxxxxxxxxxxxxxxxxxx"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const InputTree& t = c.tree;
    size_t bytes = 0, withId = 0;
    std::unordered_set<std::string> ids;
    for (uint32_t n = 0; n < t.size(); ++n) {
      bytes += t.id[n].size();
      EXPECT_LE(t.id[n].size(), kMaxPathId);
      if (t.id[n].empty()) continue;
      ++withId;
      EXPECT_TRUE(ids.insert(t.id[n]).second) << t.id[n];
    }
    EXPECT_LE(bytes, kMaxPathId * t.size());
    EXPECT_GT(withId, 1u);
    EXPECT_LT(withId, t.size());
    const uint32_t first = t.children[t.root][0];
    EXPECT_EQ(t.id[first] + " " + t.id[t.children[first][0]], c.firstIds);
  }
  fs::remove_all(folder);
}

TEST(Links, EndsByIdThenNameAndFaultsByPlace) {
  InputTree t;
  uint32_t r = t.addNode("root", "Root"), a = t.addNode("a", "Alpha"), b = t.addNode("b", "Beta"),
           c = t.addNode("c", "Beta");
  t.root = r;
  t.attach(r, a);
  t.attach(r, b);
  t.attach(r, c);
  std::vector<Link> json = readLinks(
      R"([{"source": "a", "target": "c", "weight": 2}, {"source": "Alpha", "target": "b"}])", "l.json", t);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0].source, a);
  EXPECT_EQ(json[0].target, c);
  EXPECT_EQ(json[0].weight, 2.0);
  EXPECT_EQ(json[1].source, a);
  EXPECT_EQ(json[1].weight, 1.0);
  std::vector<Link> csv = readLinks("source,target,weight\nb,a,3\nAlpha,c\n", "l.csv", t);
  ASSERT_EQ(csv.size(), 2u);
  EXPECT_EQ(csv[0].source, b);
  EXPECT_EQ(csv[1].target, c);
  struct Bad {
    const char* text;
    const char* message;
  };
  const Bad bad[] = {
      {"a,zzz\n", "l:1:3: no node has the id or name \"zzz\""},
      {"a,Beta\n", "l:1:3: several nodes are named \"Beta\"; name the end of the link by its id"},
      {"a,a\n", "l:1:1: a link from \"a\" to itself"},
      {"a,b,0\n", "l:1:1: a link weight must be positive"},
      {"[{\"source\": \"a\"}]", "l:1:2: a link needs a \"source\" and a \"target\" (ids or names)"},
  };
  for (const Bad& x : bad) {
    try {
      readLinks(x.text, "l", t);
      ADD_FAILURE() << x.text;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), x.message);
    }
  }
}
