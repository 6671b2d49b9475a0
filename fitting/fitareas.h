// Area fitting: moves the nodes of the triangulated, relaxed grid by a
// density-equalising flow (Gastner, Seguy and More, PNAS 2018) so that every
// leaf region's area follows its weight.
//
// A leaf region is a tree node whose children are all dummy leaves of the
// weighting (or a tree leaf that got none): its cells (the fans of grid
// triangles around each dummy leaf) and its own border band. Every other
// part of the map (the bands of internal regions, the sea inside the hull)
// keeps its area.
//
// What fitAreas promises:
//  1. Only positions in `layout` of the grid's nodes change, each to a float
//     point; no node, edge or embedding of any graph is touched. Every node
//     moves, the hull's too.
//  2. Targets: the leaf regions share the area they cover together, each in
//     proportion to its weight: `weights` at the region's node when
//     `byWeight` and every region's weight there is finite and above 0,
//     otherwise its number of cells (the weighting's own measure). A
//     target under n 2^-23 |x| |y| at the positions on entry (n outline
//     sides, the largest |x| and |y| of its corners: the rounding bound of
//     an outline area summed with float cross terms, which could come out 0
//     under it), of a region whose area on entry is within 2^kMaxIterations
//     of that bound, is raised, with its siblings', to keep
//     their order: for the largest such bound F among a parent's children,
//     a child's target t under 2 F becomes F + t / 2.
//  3. One outer iteration rasterises the density target / area of every leaf
//     region (1 elsewhere, so the mean is 1 and nothing but the leaves trades
//     area) on a raster over the grid's box padded on every side, solves the
//     flow's potential with cosine transforms and carries every node from t =
//     0 to 1 along v = -grad(phi) / ((1 - t) rho + t), bilinearly
//     interpolated, with midpoint steps whose size adapts to the step's error
//     (at most a fixed number of steps: the next iteration goes on from where
//     one stopped). One iteration asks a region to shrink by a factor of 2 at
//     most, so that no low density makes the flow's steps tiny or flattens
//     a triangle within one iteration. The density is smoothed by a Gaussian
//     whose width halves from one iteration to the next (the first flow,
//     the longest, follows no raster row) and that is gone after a few.
//     After each flow whose blur is under kSettleBlur cells, the regions
//     whose targets are under kCellsPerSmallTarget raster cells, which the
//     raster cannot bring to their targets, are settled: each scaled about
//     its centroid, every corner of its triangles alike (but those on a
//     face no watched triangle covers, the outer one among them, which
//     stay), towards its target, its neighbours taking or giving the
//     difference (kSettlePasses passes; a scale that
//     folds a watched triangle, or flattens one that was not flat by more
//     than kSettleShape in twice its area over its longest side squared,
//     holds those corners as in 4, and smaller scales, down to
//     kSettleHalvings halvings of its logarithm, are tried for the one that
//     comes closest). They go in colours, one after the other, and the
//     regions of one colour side by side: the first time a region is to be
//     settled (greedily in the regions' order) it takes the least colour of
//     no region coloured before it that shares a corner with it or a
//     watched triangle around its corners, and keeps it for the fit, so
//     that no region of a colour reads a position another one writes.
//     Iterations stop when the mean of |log(area / target)| over the regions
//     and its root mean square over the regions of at least
//     kCellsPerSmallTarget raster cells both fall below kGoodError; while
//     the mean is at or above kGoodError, when neither it nor the largest
//     over all regions improves by a twentieth any more; once the mean is
//     below, when the root mean square falls by less than kLeastGain; or
//     after kMaxIterations. The positions of the iteration of least mean are
//     kept.
//  4. No triangle of the grid's faces (a longer face taken as the fan from
//     its first corner) that is positively oriented on entry turns over or
//     goes flat; one flat on entry (twice its area within 1e-12 of the box's
//     squared diagonal) may stay flat but not turn over: the corners of a
//     triangle a step would fold stay put for that step (and so on around
//     them, for a bounded number of rounds), or the step is taken again at
//     half the size. Faces folded on entry are not watched.
//  5. The raster has kCellsPerSmallTarget cells in the target of the
//     kSmallTargetShare quantile (so that all but the smallest regions are
//     resolved), or kCellsPerLeaf in the mean target if that is more; at
//     least kMinRaster and at most kMaxRaster cells; its width a multiple of
//     8, both sides products of 2, 3, 5 and 7 beyond that.
//  6. Deterministic: the same grid gives the same positions on every run and
//     every thread count. Everything runs on the pool in pieces cut by size
//     alone: the raster by bands of rows, each summing its triangles in their
//     order; the transforms as one-dimensional ones along rows and batches
//     of columns, every piece through the same plan, made without measuring;
//     per-node and per-triangle work, with reductions that do not depend on
//     the order.
//  7. The result tells the iterations and the mean and largest relative area
//     errors before and after.
//  8. When the fitted positions fold more faces of the embedding than the
//     positions on entry (foldedFaces, polygons/mesh.h), the positions on
//     entry are written back and `undoneFolds` tells how many more.
//  9. The outer iterations count into the calling thread's work meter
//     (host/workmeter.h) as "iterations" of at most kMaxIterations, the
//     total set to the iterations run at the end.
// REQUIRES: the grid triangulated (triangulateGrid, which returned
// `firstDiagonal`) and embedded counter-clockwise; `borderRings` the rings of
// the border stage; `dummies` the dummy leaves, each a leaf of `tree` whose
// parent is its leaf region.
// Cost per outer iteration: O(R log R) for a raster of R cells, plus
// O(nodes + triangles) per integration step (from a few to about twenty).
#ifndef TESSAREA_FITTING_FITAREAS_H
#define TESSAREA_FITTING_FITAREAS_H

#include <map>
#include <vector>

#include "host/graph.h"
#include "host/property.h"

namespace orv {

struct AreaFitInput {
  const Graph* tree;                                     // the regions, dummy leaves included
  const Graph* grid;                                     // triangulated and embedded
  LayoutProperty* layout;                                // the grid's positions: read and written
  const std::map<node, std::vector<node>>& borderRings;  // per internal region, if it has one
  const std::vector<node>& dummies;                      // the weighting's dummy leaves
  unsigned firstDiagonal;                                // triangulateGrid's result
  const DoubleProperty* weights;                         // the leaf weights, or null
  bool byWeight;                                         // targets from weights rather than cells
};

struct AreaFitResult {
  unsigned iterations = 0;
  double meanErrorBefore = 0, maxErrorBefore = 0;
  double meanErrorAfter = 0, maxErrorAfter = 0;
  unsigned undoneFolds = 0;  // faces the fit would have folded: then it was taken back
};

constexpr unsigned kMaxIterations = 12;
constexpr double kGoodError = 0.01;
constexpr double kLeastGain = 1.0 / 3;
constexpr double kCellsPerLeaf = 16;
constexpr double kSmallTargetShare = 0.1;
constexpr double kCellsPerSmallTarget = 8;
constexpr unsigned kMinRaster = 1u << 16;
constexpr unsigned kMaxRaster = 1u << 21;
constexpr double kSettleBlur = 1;
constexpr unsigned kSettlePasses = 6;
constexpr unsigned kSettleHalvings = 4;
constexpr double kSettleReach = 0.9;
constexpr double kSettleShape = 0.5;

AreaFitResult fitAreas(const AreaFitInput& in);

}  // namespace orv

#endif
