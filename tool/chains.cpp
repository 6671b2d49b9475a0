#include "tool/chains.h"

namespace tessarea {

size_t mergeChains(InputTree& tree) {
  const uint32_t count = uint32_t(tree.size());
  auto mergesDown = [&tree](uint32_t n) {
    return tree.children[n].size() == 1 && !tree.isLeaf(tree.children[n][0]);
  };
  // The nodes left are the runs' tops, numbered in their old order.
  std::vector<uint32_t> renumber(count, kNone), tops;
  for (uint32_t n = 0; n < count; ++n)
    if (tree.parent[n] == kNone || !mergesDown(tree.parent[n])) {
      renumber[n] = uint32_t(tops.size());
      tops.push_back(n);
    }
  const uint32_t kept = uint32_t(tops.size());
  if (kept == count) return 0;

  InputTree out;
  out.parent.assign(kept, kNone);
  out.children.resize(kept);
  out.id.resize(kept);
  out.name.resize(kept);
  out.weight.resize(kept);
  out.chain.resize(kept);
  size_t runs = 0;
  for (uint32_t k = 0; k < kept; ++k) {
    uint32_t bottom = tops[k];
    std::string name = std::move(tree.name[bottom]);
    std::vector<InputNode>& chain = out.chain[k];
    while (mergesDown(bottom)) {
      if (chain.empty()) chain.push_back({bottom, std::move(tree.id[bottom])});
      bottom = tree.children[bottom][0];
      const std::string& part = tree.name[bottom];
      if (!part.empty() && !name.empty() && name.back() != '/') name += '/';
      name += part;
      chain.push_back({bottom, std::move(tree.id[bottom])});
    }
    runs += !chain.empty();
    out.id[k] = chain.empty() ? std::move(tree.id[bottom]) : chain.back().id;
    out.name[k] = std::move(name);
    out.weight[k] = tree.weight[bottom];
    // A bottom's children head runs of their own: they are numbered.
    out.children[k] = std::move(tree.children[bottom]);
    for (uint32_t& c : out.children[k]) {
      c = renumber[c];
      out.parent[c] = k;
    }
  }
  out.root = renumber[tree.root];
  tree = std::move(out);
  return runs;
}

}  // namespace tessarea
