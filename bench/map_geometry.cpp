// The geometry of the golden map and of three random maps from one build,
// dumped to files, and two such dumps compared: whether a change that may
// round differently (a faster stage, another order of sums) keeps every map
// within the golden test's tolerances, and by how much it moves it.
//
//   map_geometry dump DIR       runs the plugin (default parameters) on
//                               tests/data/golden/atlas.json and on the
//                               random trees Leaves500,
//                               Leaves5000WeightedDiscretisation20 and
//                               Leaves50000WeightedDiscretisation4 of
//                               testing_trees::kMapCases (the invariant
//                               test's), and writes DIR/<map>.geometry: every
//                               line of tests/support/catalogue.h, every value
//                               in full (Detail::Full; about 2.5 GB in all,
//                               a minute and a half).
//   map_geometry compare A B    compares each map of dump B with dump A's
//                               (A is the expectation): whether counts and
//                               texts match, the largest deviation on each
//                               scale relative to it (the extent's diagonal,
//                               the map's area, normalised coordinates in
//                               map units, the root's weight) and where, and
//                               the first differences. Exit status 0 when
//                               every map matches within tolerance.
//
// To compare a refactored build with the session-start one: dump with a
// build of a tree whose plugin is the session-start one (this tool's own
// branch, or a copy of that tree with tests/support, tests/CMakeLists.txt and
// bench/ taken from here), dump with the refactored build, then compare:
//   build-old/bin/map_geometry dump /tmp/old
//   build/bin/map_geometry dump /tmp/new
//   build/bin/map_geometry compare /tmp/old /tmp/new
// (comparing takes about a minute).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/graph.h"
#include "tests/support/catalogue.h"
#include "tests/support/trees.h"

namespace {

struct Map {
  std::string name;
  const testing_trees::MapCase* random;  // null: the atlas
};

std::vector<Map> maps() {
  std::vector<Map> out{{"atlas", nullptr}};
  for (const testing_trees::MapCase& c : testing_trees::kMapCases)
    for (const char* name :
         {"Leaves500", "Leaves5000WeightedDiscretisation20", "Leaves50000WeightedDiscretisation4"})
      if (std::strcmp(c.name, name) == 0) out.push_back({c.name, &c});
  return out;
}

int dump(const std::string& dir) {
  for (const Map& m : maps()) {
    std::unique_ptr<orv::Graph> g(m.random ? testing_trees::build(*m.random)
                                           : testing_trees::readNested(std::string(TESSAREA_SOURCE_DIR) +
                                                                       "/tests/data/golden/atlas.json"));
    orv::DataSet params;
    if (m.random) params = testing_trees::paramsOf(*m.random);
    const std::vector<orv::node> treeNodes = g->nodes();
    std::string out, err;
    if (!testing_trees::runTessarea(g.get(), &params, &out, &err)) {
      std::cerr << m.name << ": the run failed\n" << err;
      return 1;
    }
    const std::string path = dir + "/" + m.name + ".geometry";
    std::ofstream file(path);
    catalogue::write(file, catalogue::dump(g.get(), treeNodes, out, catalogue::Detail::Full));
    if (!file.good()) {
      std::cerr << "could not write " << path << "\n";
      return 1;
    }
    std::cout << "wrote " << path << "\n";
  }
  return 0;
}

std::vector<catalogue::Line> readDump(const std::string& path) {
  std::ifstream in(path);
  if (!in) std::cerr << "cannot read " << path << "\n";
  return catalogue::read(in);
}

void show(const char* scale, const catalogue::Deviation& d, double tolerance) {
  std::printf("  %-10s largest deviation %.3g of its scale (tolerance %.3g)%s%s\n", scale, d.relative,
              tolerance, d.where.empty() ? "" : " at ", d.where.c_str());
}

int compare(const std::string& a, const std::string& b) {
  bool allMatch = true;
  for (const Map& m : maps()) {
    const std::vector<catalogue::Line> want = readDump(a + "/" + m.name + ".geometry");
    const std::vector<catalogue::Line> got = readDump(b + "/" + m.name + ".geometry");
    if (want.empty() || got.empty()) return 2;
    const catalogue::Comparison c = catalogue::compare(want, got, nullptr);
    const bool exact = catalogue::exactDifferences(want, got, 0).empty();
    std::printf("%s: %zu lines, %zu numbers; %s\n", m.name.c_str(), want.size(), c.numbers,
                c.differences.empty()
                    ? (exact ? "identical" : "counts and texts match, geometry within tolerance")
                    : "DIFFERS");
    show("length", c.length, catalogue::kLengthTolerance);
    show("area", c.area, catalogue::kAreaTolerance);
    show("normalised", c.normalised, catalogue::kLengthTolerance);
    show("weight", c.weight, catalogue::kWeightTolerance);
    for (const std::string& d : c.differences) std::printf("    %s\n", d.c_str());
    allMatch = allMatch && c.differences.empty();
  }
  return allMatch ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "dump") return dump(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "compare") return compare(argv[2], argv[3]);
  std::cerr << "usage: map_geometry dump DIR | map_geometry compare EXPECTED_DIR DIR\n";
  return 2;
}
