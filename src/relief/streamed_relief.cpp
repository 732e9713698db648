#include "relief/streamed_relief.h"

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <unistd.h>

#include "relief/mesher.h"
#include "relief/solid.h"

namespace relivox {

int ReadHandingOnBands(const std::string& path, const ReliefSettings& settings, RowWiseRelief& in,
                       const BandWriter& writer, const std::function<void(double)>& progress,
                       StreamedRelief& out) {
  // What the thread that writes shares with the meshers and with this thread: the bands
  // meshed, and whether the picture is read whole. The meshers' threads hold it too: one may
  // still tell a band after this has returned (a picture found damaged half way).
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> meshed;
    bool over = false;
  };
  const auto held = std::make_shared<Shared>();
  Shared& shared = *held;
  int streamed = 0;     // bands written, read by this thread after the writer ends
  bool failed = false;  // a write failed
  int failedErrno = 0;
  std::thread thread;
  auto writeBands = [&] {
    const int bands = in.surface->Bands(), across = in.surface->TilesAcross();
    std::unique_lock<std::mutex> hold(shared.lock);
    while (streamed < bands) {
      shared.changed.wait(hold, [&] { return shared.over || shared.meshed[streamed]; });
      if (!shared.meshed[streamed]) return;  // given up
      const bool last = shared.over;
      hold.unlock();
      std::vector<const BandTriangles*> tiles;
      for (int tx = 0; tx < across; ++tx)
        if (const BandTriangles* tile = in.surface->TileTriangles(tx, streamed)) tiles.push_back(tile);
      if (static_cast<int>(tiles.size()) < across) return;  // a flat tile: the rest comes at the end
      if (!writer.band(streamed, tiles, last)) {
        failed = true;
        failedErrno = errno;
        return;
      }
      hold.lock();
      ++streamed;
    }
  };
  auto stopWriter = [&] {
    if (!thread.joinable()) return;
    {
      std::lock_guard<std::mutex> hold(shared.lock);
      shared.over = true;
    }
    shared.changed.notify_all();
    thread.join();
  };
  // However the reading ends (an exception too), the writer is stopped before what it reads goes.
  struct StopAtEnd {
    const std::function<void()> stop;
    ~StopAtEnd() { stop(); }
  } stopAtEnd{stopWriter};

  int told = -1;
  const BrightnessResult read = ReadRowWise(
      path, settings, in,
      [&] {
        if (writer.started) writer.started();
        shared.meshed.assign(in.surface->Bands(), 0);
        in.surface->OnBandMeshed([held](int band) {
          {
            std::lock_guard<std::mutex> hold(held->lock);
            held->meshed[band] = 1;
          }
          held->changed.notify_all();
        });
        thread = std::thread([&] {
          try {
            writeBands();
          } catch (const std::bad_alloc&) {
            failed = true;
            failedErrno = ENOMEM;
          }
        });
      },
      [&](int row, int rows) {
        // Told a percent at a time: a row costs less than drawing a bar.
        if (const int percent = 100 * (row + 1) / rows; progress && percent > told) {
          told = percent;
          progress(percent / 100.0);
        }
      });
  if (!read.error.empty()) {
    stopWriter();
    out.error = read.error;
    out.badSize = read.badSize;
    return -1;
  }
  in.surface->MeshAllTiles();
  stopWriter();
  if (failed) {
    out.writeFailed = true;
    out.writeErrno = failedErrno;
    return -1;
  }
  return streamed;
}

bool PassedOn(std::FILE* file, bool sync) {
  if (std::fflush(file) != 0) return false;
  // A sync that fails is the write's failure (its error would not be told again).
  return !sync || ::fdatasync(::fileno(file)) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS;
}

Solid ClosurePiece(const Heightfield& f, const std::vector<GridPoint>& border) {
  Solid piece;
  for (const GridPoint& p : border)
    piece.vertices.push_back({static_cast<float>(f.X(p.column)), static_cast<float>(f.Y(p.row)), f.At(p.column, p.row)});
  AppendClosure(piece, f, border, [](size_t k) { return static_cast<uint32_t>(k); });
  return piece;
}

}  // namespace relivox
