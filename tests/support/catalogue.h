// Every output property of a finished run as lines in a stable order, so that
// two runs, or a run and a checked-in expectation, compare line by line with
// the property and the node named: what is counted or written as text
// exactly, the geometry within a tolerance relative to the map's extent.
//
// What it promises:
//  1. A line is a key ("viewPolygonCoords node 12"), a text compared exactly
//     (counts, names, integers, flags, colours, strings) and a list of
//     numbers compared within tolerance (coordinates, sizes, areas), each
//     list with the scale its tolerance is measured on.
//  2. First the standard output, a line per line of text; then the
//     structure (node and edge counts and local property names of the input
//     graph and of its working subgraphs); then "extent": the diagonal of
//     the box of the root's outline, the magnitude of its area and the
//     root's "size", the scales of every tolerance.
//  3. Then one line per (property, node of the input tree), for every
//     property of the plugin's output catalogue, in catalogue order and then
//     in the input's node order: sequences with their length in the text and
//     every value in the numbers. With Detail::Geometry, the bulky sequences
//     derived from outline and ring (band triangles and polygons, centre
//     lines, normalised and texture coordinates: nine tenths of the values)
//     keep their length and give each component's minimum, maximum and mean
//     instead, "folded" in the text; Detail::Full and Detail::Bits give them
//     whole.
//  4. The nodes outside the input tree (the grid's, tens of thousands) and
//     the edges: one line per property that does not depend on their ids or
//     order: their number and, for floats, each component's minimum, maximum
//     and mean, for other values a digest of the multiset of values.
//     With Detail::Bits, one more line per property with a digest of every
//     id and value's bits, for a comparison of two runs of one build.
//  5. Reading creates nothing: a property that is missing, or has another
//     value type than the catalogue's, gets a line saying so.
//  6. write/read round-trip every line exactly (numbers in shortest exact
//     form: 9 significant digits for a value that is a float, else 17).
//  7. compare: counts and texts exactly; a number of scale Length within
//     kLengthTolerance x the extent's diagonal, of scale Area within
//     kAreaTolerance x the root's area, of scale Normalised (a node's
//     coordinates in its own unit square) within the length tolerance over
//     that node's size, of scale Weight within kWeightTolerance x the root's
//     size.
#ifndef TESSAREA_TESTS_SUPPORT_CATALOGUE_H
#define TESSAREA_TESTS_SUPPORT_CATALOGUE_H

#include <iosfwd>
#include <string>
#include <vector>

#include "host/graph.h"

namespace catalogue {

// Coordinates are floats: one unit in the last place at the map's far edge
// (half the diagonal from the centre) is 6e-8 of the diagonal, so 1e-6 of it
// is about 17 units there and more nearer the centre. That admits the
// rounding of sums taken in another order and carried through the layout's
// solve, and rejects anything a user could see (a pixel of a picture 4,000
// pixels wide is 2.5e-4 of it).
constexpr double kLengthTolerance = 1e-6;
// An outline whose points move by the length tolerance changes its area by
// up to its perimeter times that; the map's perimeter is a few diagonals and
// its area about half a diagonal squared, so 1e-5 of the map's area.
constexpr double kAreaTolerance = 1e-5;
// Weights are sums of the input's doubles; only their order can change,
// which moves a sum of n terms by at most n x 2^-53 of the total (6e-12 for
// 50,000 leaves).
constexpr double kWeightTolerance = 1e-9;

enum class Scale { Length, Area, Normalised, Weight };

struct Line {
  std::string key;              // e.g. "viewPolygonCoords node 12", "nodetype edges"
  std::string text;             // compared exactly, e.g. "n=14", "\"Europe\"", "50"
  std::vector<double> numbers;  // compared within tolerance
  Scale scale = Scale::Length;
  unsigned width = 1;  // numbers per value (3 for a Coord or a Size); not written
};

enum class Detail { Geometry, Full, Bits };

// `g` is the input graph after a run; `treeNodes` its nodes before the run,
// in node order; `out` the run's standard output.
std::vector<Line> dump(orv::Graph* g, const std::vector<orv::node>& treeNodes, const std::string& out,
                       Detail detail = Detail::Geometry);

// `lines` folded to one line per property (the first word of each key:
// "stdout", "viewLayout", ...), in order of first appearance: the number of
// its lines and of its numbers and a digest of keys and texts as text, each
// component's minimum, maximum and mean over every line as numbers (a
// sequence's values taken as coordinates for a Coord property). A map
// within tolerance of another folds within tolerance of its fold. The
// "extent" line is kept as it is.
std::vector<Line> perProperty(const std::vector<Line>& lines);

void write(std::ostream& out, const std::vector<Line>& lines);
std::vector<Line> read(std::istream& in);  // skips empty lines and lines starting with '#'

// The largest deviation of each kind, relative to its scale (a deviation
// over the tolerance passes 1 x tolerance), and where it was.
struct Deviation {
  double relative = 0;
  std::string where;
};

struct Comparison {
  std::vector<std::string> differences;  // at most `limit`, then a count of the rest
  Deviation length, area, normalised, weight;
  size_t numbers = 0;  // numbers compared
};

// `got` against `want`, matched by key: texts and counts exactly, numbers
// within tolerance (scales from want's "extent" line); keys that disappeared
// or appeared. A key "<property> node <id>" is told with the node's
// "viewLabel" from `labels` (may be null).
Comparison compare(const std::vector<Line>& want, const std::vector<Line>& got, const orv::Graph* labels,
                   size_t limit = 40);

// The lines of `got` that differ from `want` in any bit, for two runs of one
// build.
std::vector<std::string> exactDifferences(const std::vector<Line>& want, const std::vector<Line>& got,
                                          size_t limit = 40);

}  // namespace catalogue

#endif
