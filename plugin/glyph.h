// Glyph outputs: centroids, areas and every normalised copy of a region's
// geometry, in the frame of its outline's bounding box (-0.5 .. 0.5).
//
// What it promises:
//  1. centroid() is the shoelace centroid with the cross terms in float and
//     the sums in double; it accepts either orientation.
//  2. prepareGlyphData() maps every point of a node's geometry (outline,
//     second outline, border triangles, label path) through one frame, the
//     bounding box of its "viewPolygonCoords": N(p) = ((p - min) / (max - min)
//     - 0.5) in x and y, z = 0, in float. Points outside the outline's box
//     fall outside the square; a zero width or height gives non-finite values
//     in that axis.
#ifndef TESSAREA_GLYPH_H
#define TESSAREA_GLYPH_H

#include <vector>

#include "host/geometry.h"
#include "host/graph.h"

namespace orv {

// Centroid of the ring `poly` (first point not repeated); `area` receives its
// signed area (positive counter-clockwise, y up). A ring of zero area (fewer
// than three points, or all on one line) gives area 0 and a non-finite
// centroid.
Coord centroid(const std::vector<Coord>& poly, double& area);

// For every node of `graph` (the tree) whose "viewPolygonCoords" and
// "viewPolygonCoords2" both hold 3 points or more, writes the eleven glyph
// outputs from its outlines, its "viewTriangles" (three points a triangle)
// with their "viewTrianglesBorder" flags, and its "viewLabelPaths" and
// "viewLabelPathsSize":
//   "viewPolygonCoordsNormalized", "viewPolygonCoords2Normalized",
//   "viewLabelPathsNormalized": the points through N;
//   "viewLabelPathsSizeNormalized": each size over the larger of max.x, max.y
//     less the smaller of min.x, min.y;
//   "viewBorderPolygon", "viewBorderPolygonNormalized": the triangle corners
//     (z = 0), plain and through N;
//   "viewBorderPolygonTexCoords": (u, v) per corner, the half of the unit
//     square that the flag of each triangle's second corner picks;
//   "viewBorderPolygonCenterLine" and its "...Normalized" copy: a cubic open
//     uniform B-spline of 4 points per triangle through the middles of each
//     triangle's border edge; "...CenterLineSizes" and "...SizesNormalized":
//     a third of each such edge's length.
// Other nodes keep what they held. Properties are the own ones of graph's
// parent (the input graph). REQUIRES: graph has a parent graph.
void prepareGlyphData(Graph* graph);

}  // namespace orv

#endif
