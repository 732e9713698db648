// Pieces of one output made on several threads and handed on in their order: the writers
// of large files make their pieces (formatted, deflated) on the run's pool while one thread
// at a time writes the ones that are ready.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/work_pool.h"

namespace relivox {

// Makes pieces 0 .. count-1 on up to `threads` threads of `pool` (new ones when it is null)
// and hands each to `take` in order, with no more than two pieces a thread waiting. The
// thread that finishes the next piece to be taken takes it and every ready one after it, so
// the calling thread works like the others and one thread at a time takes. Stops when `take`
// fails (returns false); true when every piece was taken.
template <class Piece, class Make, class Take>
bool InOrder(size_t count, WorkPool* pool, int threads, const Make& make, const Take& take) {
  const size_t window = 2 * size_t(std::max(threads, 1));
  std::vector<std::optional<Piece>> ring(window);
  std::mutex mutex;
  std::condition_variable changed;
  size_t claimed = 0, taken = 0;
  bool taking = false, failed = false;
  RunShared(pool, threads, [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return failed || claimed >= count || claimed < taken + window; });
      if (failed || claimed >= count) return;
      const size_t k = claimed++;
      lock.unlock();
      Piece piece = make(k);
      lock.lock();
      ring[k % window] = std::move(piece);
      if (taking) continue;
      taking = true;
      while (!failed && taken < count && ring[taken % window]) {
        Piece next = std::move(*ring[taken % window]);
        ring[taken % window].reset();
        lock.unlock();
        const bool ok = take(std::move(next));
        lock.lock();
        ++taken;
        failed = !ok;
        changed.notify_all();
      }
      taking = false;
    }
  });
  return !failed && taken == count;
}

}  // namespace relivox
