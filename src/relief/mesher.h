// The adaptive surface: as few triangles over the heightfield's vertices as keep the surface
// within a vertical error of every grid vertex, border vertices included.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "relief/heightfield.h"
#include "relief/surface.h"

namespace relivox {

class WorkPool;

struct MesherSettings {
  int threads = 0;      // 0: one per hardware thread; the result is the same for any count
  int tileCells = 64;   // the side of a tile, in cells (1..4096)
  bool prune = true;    // false keeps every point the greedy insertion put in (for comparison)
  WorkPool* pool = nullptr;  // the run's threads to share; none: threads of its own
  int tileRows = 0;     // a tile's height in cells where it differs from its width (0: square)
  bool joinFlat = true;  // false keeps every tile apart, flat or not (a curved shape's strips)
  // The pruning's second round, which lets an edge between two kept points turn as a point
  // goes: 4 to 7 % fewer triangles on photographs at tight bounds, for 1.5 to 2.4 times the
  // mesher's time. Off: a photograph's relief is made for speed (the second round cost its
  // whole run a sixth more time).
  bool turnEdges = false;
};

struct MesherReport {
  double maxError = 0;  // the largest vertical distance reached, in mm
};

// The surface over the whole grid within `maxError` mm of every grid vertex: the height of
// the surface at a vertex (linear in the triangle that holds it) differs from the vertex's
// height by at most maxError. maxError 0 (or not a number) keeps every vertex, two triangles
// per cell. Every triangle has three grid vertices that are not on one line (tested exactly
// in integers), so its area is at least half a cell and no slicer sees it as flat. Angles are
// not bounded: a ramp is best met by long thin triangles, and half a cell of area stays far
// above what float coordinates can lose. A grid of fewer than 2 x 2 vertices gives no
// triangles.
SurfaceMesh AdaptiveSurface(const Heightfield& field, double maxError, MesherReport* report = nullptr,
                            const MesherSettings& settings = {});

// The same surface of a field whose rows are filled in from the top while it is meshed: each
// tile goes to the pool's threads (or threads of its own) as soon as its rows are final, so
// that meshing overlaps the decoding; flat tiles, which join into blocks, wait for the end.
// The field (its shape and room for all its heights) must be there from the start and outlive
// the object; rows told final are no longer written.
class RowWiseSurface {
 public:
  RowWiseSurface(const Heightfield& field, double maxError, const MesherSettings& settings = {});
  ~RowWiseSurface();  // waits for the tiles still being meshed
  RowWiseSurface(const RowWiseSurface&) = delete;
  RowWiseSurface& operator=(const RowWiseSurface&) = delete;
  // Rows 0 .. rows - 1 of the field are final.
  void RowsFinal(int rows);
  // Every row is final: the surface, as AdaptiveSurface makes it. Its first `taken` blocks
  // are left out: tiles of their own (the surface's first tiles in row order, none flat)
  // whose triangles were taken as their bands were meshed.
  SurfaceMesh Finish(MesherReport* report = nullptr, size_t taken = 0);

  // For a writer that takes the surface band by band: `told(band)` hears, on a meshing
  // thread, that every tile of that band (tile row) is meshed; set before the first rows.
  void OnBandMeshed(std::function<void(int band)> told);
  int Bands() const;        // tile rows; 0 where the field is not meshed in tiles
  int TilesAcross() const;  // tiles in a band
  // A tile's triangles once its band is meshed, until Finish; none for a flat tile, which
  // joins a block that is only known at the end.
  const std::vector<std::array<uint32_t, 3>>* TileTriangles(int tx, int ty) const;
  // Every row is final: meshes every tile, as Finish does first.
  void MeshAllTiles();

 private:
  struct State;
  std::unique_ptr<WorkPool> ownPool_;  // threads of its own, when no pool was given
  std::shared_ptr<State> state_;
};

// With joinFlat false, no triangle spans more than tileCells columns or tileRows rows, and
// every tile corner is a vertex of the surface, border ones included.

// A grid vertex as (column, row).
struct GridPoint {
  int column = 0, row = 0;
};

// Triangulates a polygon of points on the border of an axis-aligned rectangle without
// adding points: `polygon` starts at the corner of least column and row, runs down that
// column to the next corner, along the largest row, up the largest column and back along
// the first row; every corner included, no point twice. The result has polygon.size() - 2
// triangles, as indices into `polygon`, none with its corners on one line, each turning
// positively in (column, row) (clockwise seen from above, where rows run down).
std::vector<std::array<int, 3>> TriangulateRectangleBorder(const std::vector<GridPoint>& polygon);

}  // namespace relivox
