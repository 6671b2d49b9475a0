// Inputs at the limits of memory, depth and number, through the command under
// an address-space limit: each either draws its map or is refused with one
// line, exit status 1 (2 for a bad --memory), never killed, never "terminate
// called", and a refusal leaves no output and no temporary behind.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "command.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned long long kGiB = 1ull << 30;

// A root r with n leaves l0, l1, ... of weights 1 to 7 in turn.
std::string starCsv(unsigned n) {
  std::string text = "id,parentId,value\nr,,\n";
  for (unsigned i = 0; i < n; ++i) text += "l" + std::to_string(i) + ",r," + std::to_string(i % 7 + 1) + "\n";
  return text;
}

// A single-child chain `depth` levels below its root, in three formats.
std::string chainCsv(unsigned depth) {
  std::string text = "id,parentId\n0,\n";
  for (unsigned i = 1; i <= depth; ++i) text += std::to_string(i) + "," + std::to_string(i - 1) + "\n";
  return text;
}
std::string chainNewick(unsigned depth) {
  return std::string(depth, '(') + "x" + std::string(depth, ')') + ";";
}
std::string chainJson(unsigned depth) {
  std::string text;
  for (unsigned i = 0; i < depth; ++i) text += R"({"name":"n","children":[)";
  text += R"({"name":"x","value":1})";
  for (unsigned i = 0; i < depth; ++i) text += "]}";
  return text;
}

const char* const kTwoLeaves = "id,parentId,value\nr,,\na,r,1\nb,r,0.1\n";
const char* const kFourLeaves = "id,parentId,value\nr,,\na,r,\nb,r,\na1,a,1\na2,a,1\nb1,b,1\nb2,b,1\n";

struct Case {
  const char* what;
  std::vector<std::pair<std::string, std::function<std::string()>>> files;  // the first is the input
  std::vector<std::string> options;
  int status;
  std::string message;  // a part of the one line on standard error; empty: none
  unsigned long long addressSpace = 4 * kGiB;
};

}  // namespace

TEST_F(Robustness, InputsAtTheLimitsDrawOrAreRefusedInOneLine) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limits here allow";
#endif
  const std::string lowerCells = "(--memory); lower --discretisation";
  const std::string fewerRegions =
      "(--memory); the border bands of its inner nodes take most of it: draw fewer inner regions (without "
      "--keep-chains each single-child chain is one)";
  const Case cases[] = {
      // Memory: refused before the grid, within the default budget.
      {"a star of 100,000 leaves of weights 1 to 7 at discretisation 100",
       {{"star.csv", [] { return starCsv(100000); }}},
       {"--discretisation", "100"},
       1,
       lowerCells},
      {"two leaves at discretisation 5,000,000",
       {{"two.csv", [] { return kTwoLeaves; }}},
       {"--discretisation", "5000000"},
       1,
       lowerCells},
      {"a budget below the map's",
       {{"two.csv", [] { return kTwoLeaves; }}},
       {"--memory", "1K"},
       1,
       "the map would take about 64.9 MiB of memory, more than the budget of 1.0 KiB " + lowerCells},
      {"a budget above it", {{"two.csv", [] { return kTwoLeaves; }}}, {"--memory", "512M"}, 0, ""},
      {"no budget", {{"two.csv", [] { return kTwoLeaves; }}}, {"--memory", "0"}, 0, ""},
      {"a size without its number",
       {{"two.csv", [] { return kTwoLeaves; }}},
       {"--memory", "G"},
       2,
       "--memory takes a size such as 512M or 4G (0: no limit), not \"G\""},
      {"an unknown unit", {{"two.csv", [] { return kTwoLeaves; }}}, {"--memory", "4x"}, 2, "not \"4x\""},
      {"an infinite size", {{"two.csv", [] { return kTwoLeaves; }}}, {"--memory", "inf"}, 2, "not \"inf\""},
      {"a negative size",
       {{"two.csv", [] { return kTwoLeaves; }}},
       {"--memory", "-1G"},
       2,
       "not the option \"-1G\""},
      // Memory the budget did not plan for: caught, one line.
      {"the plugin out of memory without a budget",
       {{"two.csv", [] { return kTwoLeaves; }}},
       {"--memory", "0", "--discretisation", "50000"},
       1,
       "two.csv: the plugin could not draw the map: out of memory",
       250'000'000},
      {"reading out of memory",
       {{"deep.json", [] { return chainJson(1000000); }}},
       {"--memory", "0"},
       1,
       "tessarea: out of memory: the input or its map needs more than this process may take",
       300'000'000},
      // Depth: merged chains draw one region whatever the depth; drawn level
      // by level, the bands of a deep chain are refused up front.
      {"a CSV chain 1,000,000 deep", {{"deep.csv", [] { return chainCsv(1000000); }}}, {}, 0, ""},
      {"a Newick chain 1,000,000 deep", {{"deep.nwk", [] { return chainNewick(1000000); }}}, {}, 0, ""},
      {"a JSON chain 1,000,000 deep", {{"deep.json", [] { return chainJson(1000000); }}}, {}, 0, ""},
      {"a chain 1,000,000 deep level by level",
       {{"deep.nwk", [] { return chainNewick(1000000); }}},
       {"--keep-chains"},
       1,
       fewerRegions},
      {"a chain 100,000 deep level by level",
       {{"deep.csv", [] { return chainCsv(100000); }}},
       {"--keep-chains"},
       1,
       fewerRegions},
      {"a chain 50 deep level by level",
       {{"deep.csv", [] { return chainCsv(50); }}},
       {"--keep-chains"},
       0,
       ""},
      // Numbers.
      {"weights whose sum overflows",
       {{"sum.json",
         [] {
           return R"({"name": "r", "children": [{"name": "big", "children": [{"name": "a", "value": 1e308},
                     {"name": "b", "value": 1.7e308}]}, {"name": "c", "value": 1}]})";
         }}},
       {},
       1,
       "tessarea: sum.json: the weights under \"big\" add up to more than the largest number (1.8e308); "
       "scale them down"},
      {"links of weight 1e9",
       {{"four.csv", [] { return kFourLeaves; }},
        {"links.csv", [] { return "source,target,weight\na1,b2,1e9\na2,b1,1e9\n"; }}},
       {"--links", "links.csv"},
       0,
       ""},
      {"links whose cost is infinite",
       {{"four.csv", [] { return kFourLeaves; }},
        {"links.csv", [] { return "source,target,weight\na1,b2,1e308\na2,b1,1e308\n"; }}},
       {"--links", "links.csv"},
       1,
       "tessarea: links.csv: the link weights are too large: their cost passes the largest number (1.8e308); "
       "scale them down"},
      {"a link of weight inf",
       {{"four.csv", [] { return kFourLeaves; }},
        {"links.csv", [] { return "source,target,weight\na1,b2,inf\n"; }}},
       {"--links", "links.csv"},
       1,
       "links.csv:2:7: the weight \"inf\" of a link is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> inputs;
    for (const auto& [name, content] : c.files) {
      put(name, content());
      inputs.push_back(name);
    }
    std::vector<std::string> args = {c.files[0].first, "-q", "-o", "m.svg", "-o", "m.geojson"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    addressSpace = c.addressSpace;
    const Outcome r = tessarea(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    if (c.message.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_TRUE(oneLine(r.err)) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // What the folder holds: the inputs, and the outputs only on success.
    std::vector<std::string> expected = inputs, held;
    if (c.status == 0) expected.insert(expected.end(), {"m.geojson", "m.svg"});
    std::sort(expected.begin(), expected.end());
    for (const auto& entry : fs::directory_iterator(dir)) held.push_back(entry.path().filename().string());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, expected);
    for (const std::string& name : held) fs::remove(dir / name);
  }
}

// With --verbose the layer lines of the link ordering show costs past the
// int range as they are, never negative.
TEST_F(Robustness, LinkCostsPastTheIntRangeAreShownWhole) {
  put("four.csv", kFourLeaves);
  put("links.csv", "source,target,weight\na1,b2,1e9\na2,b1,1e9\n");
  const Outcome r = tessarea({"four.csv", "-o", "m.svg", "--links", "links.csv", "--verbose"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = r.out + r.err;
  EXPECT_NE(text.find("=> distance : "), std::string::npos) << text;
  EXPECT_EQ(text.find("=> distance : -"), std::string::npos) << text;
  EXPECT_NE(text.find("link cost 6.93073e+09 before ordering"), std::string::npos) << text;
}
