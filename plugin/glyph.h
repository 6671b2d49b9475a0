// Glyph outputs: centroids, areas and every normalised copy of a region's
// geometry, in the frame of its outline's bounding box (-0.5 .. 0.5).
#ifndef TESSAREA_GLYPH_H
#define TESSAREA_GLYPH_H

#include <vector>

#include "host/geometry.h"
#include "host/graph.h"

namespace orv {

// Centroid of the ring `poly` (first point not repeated); `area` receives its
// signed area (positive counter-clockwise, y up). A ring of zero area gives
// area 0 and a non-finite centroid.
Coord centroid(const std::vector<Coord>& poly, double& area);

// Writes the eleven normalised outputs of every node of `graph` (the tree)
// whose outline and ring both have 3 points or more; properties are those of
// graph's parent (the input graph).
void prepareGlyphData(Graph* graph);

}  // namespace orv

#endif
