// The run's one pool: jobs and the helpers inside them never take more threads than the
// pool was made with, and every piece of work is done once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/work_pool.h"

namespace relivox {
namespace {

TEST(WorkPool, JobsAndTheirHelpersShareThePoolsThreads) {
  for (const int threads : {1, 2, 5}) {
    SCOPED_TRACE(threads);
    WorkPool pool(threads);
    std::atomic<int> busy{0}, most{0}, pieces{0};
    int finished = 0;
    constexpr int kJobs = 12, kPieces = 40;
    auto piece = [&] {
      const int now = ++busy;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      --busy;
    };
    for (int j = 0; j < kJobs; ++j)
      pool.Submit([&] {
        std::atomic<int> next{0};
        // Each job asks for far more helpers than the pool has.
        RunShared(&pool, 16, [&] {
          for (int k; (k = next++) < kPieces;) {
            piece();
            ++pieces;
          }
        });
        pool.Notify([&] { ++finished; });
      });
    pool.HelpUntil([&] { return finished == kJobs; });
    EXPECT_EQ(pieces.load(), kJobs * kPieces);
    EXPECT_LE(most.load(), threads);
    if (threads > 1) {
      EXPECT_GT(most.load(), 1);
    }
  }
}

// Threads are started as tasks come: tasks that can only end together (each waits for all)
// must each find a thread of their own, without the thread that queued them helping, however
// quickly they are queued one after another and in rounds.
TEST(WorkPool, TasksThatWaitForEachOtherEachGetAThread) {
  constexpr int kThreads = 6;
  WorkPool pool(kThreads);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0, left = 0, together = 0;
    const int tasks = kThreads - 1 - round;  // the pool's own threads, then fewer
    for (int t = 0; t < tasks; ++t)
      pool.Submit([&] {
        std::unique_lock<std::mutex> hold(lock);
        ++arrived;
        changed.notify_all();
        if (changed.wait_for(hold, std::chrono::seconds(10), [&] { return arrived == tasks; })) ++together;
        ++left;
        changed.notify_all();
      });
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(60), [&] { return left == tasks; }));
    EXPECT_EQ(together, tasks);
  }
}

}  // namespace
}  // namespace relivox
