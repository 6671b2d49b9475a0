// Link edges between nodes, and the child ordering that brings linked
// nodes near each other on the map.
#ifndef TESSAREA_TOOL_LINKS_H
#define TESSAREA_TOOL_LINKS_H

#include <string>
#include <string_view>
#include <vector>

#include "host/graph.h"
#include "host/stagelog.h"
#include "tool/tree.h"

namespace tessarea {

struct Link {
  uint32_t source, target;
  double weight;
};

// Reads links from `text`: a JSON list of {"source", "target", "weight"?}
// or CSV rows "source,target[,weight]" (a first row "source,target..." is a
// header). Ends are matched against node ids first (a node without an id
// answers to its index), then names; weights default to 1 and must be
// positive. Throws InputError at the faulty link: an unknown end, a name
// that several nodes share, a link from a node to itself, a bad weight.
std::vector<Link> readLinks(std::string_view text, const std::string& file, const InputTree& tree);

// The entry point the plugin library exports for the ordering (see
// plugin/toolentry.cpp).
using OrderTreeEntry = orv::Graph* (*)(orv::Graph* graph, unsigned tries, double* costBefore,
                                       double* costAfter, const orv::StageLog* log);

// Reorders the children of `tree` with the plugin's TreeOrdering so that
// linked nodes come close on the curve; the parent of every node stays.
// Returns false, leaving the tree as it was, when the ordering refused the
// input. `costBefore` and `costAfter` receive the link cost it measured;
// the ordering's texts go to `log`.
bool orderByLinks(InputTree& tree, const std::vector<Link>& links, unsigned tries, OrderTreeEntry entry,
                  const orv::StageLog& log, double& costBefore, double& costAfter);

}  // namespace tessarea

#endif
