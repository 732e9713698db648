// What the files written while their picture is still being read share (relief/streamed_stl.h,
// relief/streamed_3mf.h): the result they give, and the read that hands each band of tiles to
// the file's writer, on a thread of its own, as soon as the band is meshed.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "export/solid.h"
#include "relief/relief.h"

namespace relivox {

struct StreamedRelief {
  std::array<double, 3> size{};  // mm along x, y, z
  size_t triangles = 0;
  double maxError = 0;
  std::string error;         // why the picture could not be used
  bool badSize = false;      // the error is the size asked for, not the file
  bool writeFailed = false;  // the file could not be written
  int writeErrno = 0;        // and the system's reason, when it gave one
};

using BandTriangles = std::vector<std::array<uint32_t, 3>>;

// The side of a streamed file that writes. `started` hears, once, that the field and its
// surface are made, before any row. `band(band, tiles, last)` hears, on the writer's thread,
// each band in order as soon as all its tiles are meshed, until one holds a flat tile (a flat
// tile joins a block whose size the rows below decide: that band and the rest come from
// Finish); `last` says the picture is read whole. It returns false when the file takes the
// band not, with errno set.
struct BandWriter {
  std::function<void()> started;
  std::function<bool(int band, const std::vector<const BandTriangles*>& tiles, bool last)> band;
};

// Reads the picture into `in`, handing its bands to `writer` as they are meshed; `progress`
// (may be empty) hears the share read, 0..1. The bands handed on, after which every tile is
// meshed and the rest of the surface is in.surface->Finish(report, bands * TilesAcross());
// or -1 with `out` saying why not (the picture's error or the write's failure).
int ReadHandingOnBands(const std::string& path, const ReliefSettings& settings, RowWiseRelief& in,
                       const BandWriter& writer, const std::function<void(double)>& progress,
                       StreamedRelief& out);

// The file's bytes so far handed to the system and, with `sync`, on their way to the disk,
// so that the sync before the rename finds little left to do. A file that cannot be synced
// is left to that sync.
bool PassedOn(std::FILE* file, bool sync);

// The walls and base under `border` (UsedBorder) as a piece of its own: vertices 0 .. n - 1
// are the border's vertices on the surface, n .. 2n - 1 their copies at z = 0.
Solid ClosurePiece(const Heightfield& field, const std::vector<GridPoint>& border);

}  // namespace relivox
