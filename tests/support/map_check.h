// The map validator: checks on a drawn map (or one caught half-way through
// the pipeline) that a user would notice, each returning what failed and
// where, one line per problem. An empty list means the checks passed.
//
// Conventions: rings are polygons as the plugin stores them (first point not
// repeated), in double precision here; our orientation is clockwise with y
// up (signed area <= 0). Areas compare within 1e-3 relative.
//
// checkRegions     every polygon a simple ring in our orientation without a
//                  repeated consecutive point; children's areas adding up to
//                  their parent's; siblings not overlapping.
// checkNesting     every point of a child's outline inside or on what its
//                  parent's children fill.
// checkBands       every internal node's ring inside its outline, its band
//                  triangles between ring and outline, filling the band.
// checkLabelPaths  every label path inside its region, one size per point.
// checkLabelSizes  a label path on every region of six points or more, one
//                  positive size for all its points.
// checkGlyphFrame  the glyph data framing each outline: position and size,
//                  area, centroid, normalised coordinates.
// checkFinishedMap all of the above on a finished map.
// innerFaces,
// crossingEdges    the grid as a planar mesh: its faces and, geometrically,
//                  any two edges that cross.
// runWithProbes    runs the plugin and calls back when a stage's progress
//                  label is written, so that a test sees the map as that stage
//                  finds it.
#ifndef TESSAREA_TESTS_MAP_CHECK_H
#define TESSAREA_TESTS_MAP_CHECK_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/graph.h"

namespace map_check {

using Problems = std::vector<std::string>;
using Ring = std::vector<orv::Coord>;

// Shoelace area in double; positive for counter-clockwise with y up.
double signedArea(const Ring& ring);

// Whether p lies strictly inside `ring` (even-odd, double precision); points
// on its boundary (within 1e-6 of its size) are not inside.
bool strictlyInside(const Ring& ring, const orv::Coord& p);

// A ring of at least 3 points, no two consecutive ones within 1e-5 of each
// other, no two non-adjacent sides touching, signed area <= 0. `where` names
// the ring in the messages.
void checkRing(const Ring& ring, const std::string& where, Problems& out);

struct RegionCheck {
  // The polygon of every node.
  orv::CoordVectorProperty* polygons = nullptr;
  // What the children of a node fill: by default its polygon; in a finished
  // map with border bands, the inside of the parent's ring
  // ("viewPolygonCoords2"), or its polygon where it has no ring.
  orv::CoordVectorProperty* parentFill = nullptr;
  // Leaves whose position must lie inside the root's polygon (none: null).
  orv::LayoutProperty* leafPositions = nullptr;
};

// The region hierarchy of the rooted tree `tree` (any depth; no recursion).
Problems checkRegions(const orv::Graph* tree, const RegionCheck& check);

// Every point of each child's outline inside, or on (within 1e-6 of the
// ring's size), what its parent's children fill: the parent's ring, or its
// outline where it has none. Costs the points times the edges in their row
// of the parent's ring, not all its edges.
Problems checkNesting(const orv::Graph* tree, const orv::CoordVectorProperty* outlines,
                      const orv::CoordVectorProperty* rings);

// For every internal node of `tree` with a ring ("viewPolygonCoords2"):
// ring points inside the outline ("viewPolygonCoords", by the plugin's
// isInside), every band triangle ("viewTriangles") outside the ring and inside
// the outline (its centroid), one flag per triangle point
// ("viewTrianglesBorder"), and band area = outline area - ring area.
// The properties are the input graph's, `g`.
Problems checkBands(orv::Graph* g, const orv::Graph* tree);

// For every node of `tree` with a label path ("viewLabelPaths"): as many
// sizes as points ("viewLabelPathsSize"), every point strictly inside the
// node's region ("viewPolygonCoords"). The properties are g's own.
Problems checkLabelPaths(orv::Graph* g, const orv::Graph* tree);

// What checkLabelPaths leaves open: every node of `tree` whose outline has
// six points or more carries a label path of two points or more, with one
// size, positive and finite, for all its points; a smaller region carries
// none. The properties are g's.
Problems checkLabelSizes(orv::Graph* g, const orv::Graph* tree);

// The glyph data of every node of `tree`: shape 50 and border width 1;
// "viewLayout" and "viewSize" framing the outline's box exactly; "areas" the
// magnitude of the outline's signed area and "centroid" within its box, both
// up to the rounding of the plugin's single-precision sums; with a ring,
// every normalised coordinate (outline, ring, band, centre line, label)
// within [-0.5, 0.5] and the normalised outline touching all four sides;
// without one, no normalised data. The properties are g's.
Problems checkGlyphFrame(orv::Graph* g, const orv::Graph* tree);

// A finished map: checkRegions (children filling their parent's ring, or
// its outline where it has none), checkNesting, checkBands, checkLabelPaths,
// checkLabelSizes and checkGlyphFrame, over `tree`
// (by default the run's working tree, treeOf(g)).
Problems checkFinishedMap(orv::Graph* g, const orv::Graph* tree = nullptr);

struct FaceCount {
  size_t triangles = 0;  // inner faces of three sides
  size_t others = 0;     // inner faces of more sides
  size_t outer = 0;      // one per connected component
};
// The faces of g's rotation system (its cyclic edge orders), traced with the
// outside on the right as the contour walk does; a face of positive area is
// an outer face. Positions from `layout`.
FaceCount innerFaces(const orv::Graph* g, const orv::LayoutProperty* layout);

// Pairs of edges of g whose drawings cross or overlap other than at a shared
// end, at most `limit` of them, as text.
Problems crossingEdges(const orv::Graph* g, const orv::LayoutProperty* layout, size_t limit = 10);

// Runs the registered "Tessarea" algorithm on g. When the progress label
// `label` has just been written to standard output, probes[label]() runs (a
// probe must not write to standard output). Standard output and error of the
// run go to `out` and `err` when given, else nowhere.
bool runWithProbes(orv::Graph* g, const std::map<std::string, std::function<void()>>& probes,
                   std::string* out = nullptr, std::string* err = nullptr, orv::DataSet* params = nullptr);

// The plugin's working subgraphs of the input graph g after (or during) a run.
orv::Graph* treeOf(orv::Graph* g);
orv::Graph* gridOf(orv::Graph* g);

}  // namespace map_check

#endif
