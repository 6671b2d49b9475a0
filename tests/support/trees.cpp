#include "tests/support/trees.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "host/plugin.h"
#include "host/property.h"

namespace testing_trees {

uint64_t Rng::next() {
  uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

double Rng::normal() {
  const double u = uniform() + 1e-300, v = uniform();
  return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
}

namespace {
void label(orv::Graph* g) {
  auto* lab = g->getProperty<orv::StringProperty>("viewLabel");
  for (orv::node n : g->nodes()) lab->setNodeValue(n, "n" + std::to_string(n.id));
}
}  // namespace

orv::Graph* randomTree(unsigned leaves, uint64_t seed, bool weighted, unsigned maxChildren,
                       unsigned maxDepth) {
  Rng rng(seed);
  orv::Graph* g = orv::newGraph();
  auto* size = weighted ? g->getProperty<orv::DoubleProperty>("size") : nullptr;
  struct Job {
    orv::node n;
    unsigned leaves, depth;
  };
  std::vector<Job> stack{{g->addNode(), leaves, 0}};
  while (!stack.empty()) {
    Job j = stack.back();
    stack.pop_back();
    if (j.leaves <= 1) {
      if (size) size->setNodeValue(j.n, std::exp(rng.uniform() * 3.0 - 1.5) * 10.0);
      continue;
    }
    unsigned k;
    if (j.depth + 1 >= maxDepth)
      k = j.leaves;
    else
      k = std::min(j.leaves, rng.range(2, maxChildren));
    // Split j.leaves among k children, each at least one.
    std::vector<unsigned> parts(k, 1);
    for (unsigned rest = j.leaves - k; rest > 0; --rest) parts[rng.range(0, k - 1)]++;
    for (unsigned c = 0; c < k; ++c) {
      orv::node child = g->addNode();
      g->addEdge(j.n, child);
      stack.push_back({child, parts[c], j.depth + 1});
    }
  }
  label(g);
  return g;
}

orv::Graph* skewedTree(unsigned leaves, uint64_t seed) {
  Rng rng(seed);
  orv::Graph* g = orv::newGraph();
  auto* size = g->getProperty<orv::DoubleProperty>("size");
  struct Job {
    orv::node n;
    unsigned leaves, depth;
  };
  std::vector<Job> stack{{g->addNode(), leaves, 0}};
  while (!stack.empty()) {
    Job j = stack.back();
    stack.pop_back();
    if (j.leaves <= 1) {
      size->setNodeValue(j.n, std::exp(rng.normal()));
      continue;
    }
    unsigned k = j.depth + 1 >= 8 ? j.leaves : std::min(j.leaves, rng.range(2, 12));
    std::vector<unsigned> parts(k, 1);
    for (unsigned rest = j.leaves - k; rest > 0; --rest) {
      unsigned c = unsigned(std::floor(std::pow(rng.uniform(), 1.5) * k));
      parts[std::min(c, k - 1)]++;
    }
    for (unsigned c = 0; c < k; ++c) {
      orv::node child = g->addNode();
      g->addEdge(j.n, child);
      stack.push_back({child, parts[c], j.depth + 1});
    }
  }
  label(g);
  return g;
}

orv::Graph* star(unsigned leaves) {
  orv::Graph* g = orv::newGraph();
  orv::node r = g->addNode();
  for (unsigned i = 0; i < leaves; ++i) g->addEdge(r, g->addNode());
  label(g);
  return g;
}

orv::Graph* chain(unsigned nodes) {
  orv::Graph* g = orv::newGraph();
  orv::node prev = g->addNode();
  for (unsigned i = 1; i < nodes; ++i) {
    orv::node n = g->addNode();
    g->addEdge(prev, n);
    prev = n;
  }
  label(g);
  return g;
}

orv::Graph* caterpillar(unsigned depth) {
  orv::Graph* g = orv::newGraph();
  orv::node spine = g->addNode();
  for (unsigned i = 0; i < depth; ++i) {
    g->addEdge(spine, g->addNode());
    orv::node next = g->addNode();
    g->addEdge(spine, next);
    spine = next;
  }
  label(g);
  return g;
}

orv::Graph* completeBinary(unsigned levels) {
  orv::Graph* g = orv::newGraph();
  std::vector<orv::node> level{g->addNode()};
  for (unsigned d = 0; d < levels; ++d) {
    std::vector<orv::node> next;
    for (orv::node n : level)
      for (int c = 0; c < 2; ++c) {
        orv::node m = g->addNode();
        g->addEdge(n, m);
        next.push_back(m);
      }
    level.swap(next);
  }
  label(g);
  return g;
}

orv::Graph* singleNode() {
  orv::Graph* g = orv::newGraph();
  g->addNode();
  label(g);
  return g;
}

orv::Graph* readNested(const std::string& path) {
  std::ifstream in(path);
  const nlohmann::json doc = nlohmann::json::parse(in);
  orv::Graph* g = orv::newGraph();
  auto* labels = g->getProperty<orv::StringProperty>("viewLabel");
  auto* sizes = g->getProperty<orv::DoubleProperty>("size");
  struct Job {
    const nlohmann::json* item;
    orv::node parent;
  };
  std::vector<Job> stack{{&doc, orv::node()}};
  while (!stack.empty()) {
    const Job job = stack.back();
    stack.pop_back();
    const orv::node n = g->addNode();
    if (job.parent.isValid()) g->addEdge(job.parent, n);
    labels->setNodeValue(n, job.item->value("name", ""));
    if (job.item->contains("value")) sizes->setNodeValue(n, (*job.item)["value"].get<double>());
    if (!job.item->contains("children")) continue;
    const nlohmann::json& kids = (*job.item)["children"];
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({&*it, n});
  }
  return g;
}

// Weights (2 to 45) give a leaf 28 cells on average with the default
// discretisation: 5,000 and 50,000 weighted leaves would make 139,000 and
// 1.4 million cells. Those two trees run with a smaller discretisation,
// about 32,000 and 104,000 cells.
const MapCase kMapCases[7] = {{"Leaves20", 20, false, 0},
                              {"Leaves20Weighted", 20, true, 0},
                              {"Leaves500", 500, false, 0},
                              {"Leaves500Weighted", 500, true, 0},
                              {"Leaves5000", 5000, false, 0},
                              {"Leaves5000WeightedDiscretisation20", 5000, true, 20},
                              {"Leaves50000WeightedDiscretisation4", 50000, true, 4}};

orv::Graph* build(const MapCase& c) { return randomTree(c.leaves, 900 + c.leaves, c.weighted); }

orv::DataSet paramsOf(const MapCase& c) {
  orv::DataSet params;
  if (c.discretisation) params.set("discretisation", c.discretisation);
  return params;
}

bool runTessarea(orv::Graph* g, orv::DataSet* params, std::string* out, std::string* errText) {
  std::ostringstream capOut, capErr;
  std::streambuf* oldOut = out ? std::cout.rdbuf(capOut.rdbuf()) : nullptr;
  std::streambuf* oldErr = errText ? std::cerr.rdbuf(capErr.rdbuf()) : nullptr;
  orv::AlgorithmContext ctx(g, params, nullptr);
  std::unique_ptr<orv::Plugin> p(orv::PluginLister::instance()->getPluginObject("Tessarea", &ctx));
  bool ok = p && static_cast<orv::Algorithm*>(p.get())->run();
  if (out) {
    std::cout.rdbuf(oldOut);
    *out = capOut.str();
  }
  if (errText) {
    std::cerr.rdbuf(oldErr);
    *errText = capErr.str();
  }
  return ok;
}

}  // namespace testing_trees
