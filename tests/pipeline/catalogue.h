// Every output property of a finished run, written out as text lines in a
// stable order, so that two runs (or a run and a checked-in expectation) can
// be compared line by line, with the property and the element named.
//
// What it promises:
//  1. One line per (property, node of the input tree), for every property of
//     the plugin's output catalogue, in catalogue order and then in the
//     input's node order. Scalars are written exactly (float with 9
//     significant digits, double with 17, which round-trips every finite
//     value; non-finite values with their bit pattern); sequences of up to
//     four values likewise, longer ones as their length and a 64-bit FNV-1a
//     digest of the values' bits.
//  2. The nodes outside the input tree (the grid's) and the edges of the
//     input graph: one summary line per property, their number and a digest
//     of their ids and values' bits (grids have tens of thousands of nodes).
//  3. The structure: node and edge counts and local property names of the
//     input graph and of its working subgraphs.
//  4. Reading creates nothing: a property that is missing, or has another
//     value type than the catalogue's, gets a line saying so.
#ifndef TESSAREA_TESTS_PIPELINE_CATALOGUE_H
#define TESSAREA_TESTS_PIPELINE_CATALOGUE_H

#include <string>
#include <vector>

#include "host/graph.h"

namespace catalogue {

struct Line {
  std::string key;    // e.g. "viewPolygonCoords node 12", "nodetype grid edges"
  std::string value;  // e.g. "n=14 #0f3a...", "(1.5, 2.25, 0)"
};

// `g` is the input graph after a run; `treeNodes` its nodes before the run,
// in node order.
std::vector<Line> dump(orv::Graph* g, const std::vector<orv::node>& treeNodes);

// The differences between `want` and `got`, matched by key: changed values,
// keys that disappeared and keys that appeared, in `want`'s order and then
// `got`'s. A key "<property> node <id>" is told with the node's "viewLabel"
// from `labels` (may be null). At most `limit` lines, then a count of the rest.
std::vector<std::string> differences(const std::vector<Line>& want, const std::vector<Line>& got,
                                     const orv::Graph* labels, size_t limit = 40);

// `lines` folded to one line per property (the first word of each key:
// "stdout", "viewLayout", ...), in order of first appearance: how many lines
// it has and a 64-bit FNV-1a digest of their keys and values, in order. For
// maps too big to keep line by line.
std::vector<Line> perProperty(const std::vector<Line>& lines);

}  // namespace catalogue

#endif
