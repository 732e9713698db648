// One pool of threads for a whole run: the jobs of a batch and the helpers of the work inside
// each job (the mesher's tiles) take their threads from it, so that a run never has more
// threads than the pool was made with, however the jobs and their helpers overlap.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace relivox {

class WorkPool {
 public:
  // `threads` counts the thread that waits on the pool (HelpUntil): the pool has up to one
  // fewer of its own, started as tasks need them, which block every signal.
  explicit WorkPool(int threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  int Threads() const { return most_ + 1; }
  // Queues a task; the first idle thread runs it, in the order they were queued.
  void Submit(std::function<void()> task);
  // Runs queued tasks on the calling thread until `done` holds; `done` is looked at, under
  // the pool's lock, whenever a task ends and whenever Notify is called.
  void HelpUntil(const std::function<bool()>& done);
  // Wakes HelpUntil to look at its condition again; `change` runs under the pool's lock.
  void Notify(const std::function<void()>& change = {});

 private:
  void Work();
  void RunFront(std::unique_lock<std::mutex>& hold);
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  // Threads are started as tasks find none idle, up to most_: a run that needs few (a small
  // picture, a file that cannot be read) never pays for starting and ending the others.
  int most_ = 0;
  int idle_ = 0;     // started threads waiting for a task
  int started_ = 0;  // threads started or being started
  std::vector<std::thread> workers_;  // under lock_
};

// Runs `work` on the calling thread and on up to threads - 1 idle threads of the pool (new
// threads when `pool` is null), and returns once every copy that started has returned; a
// copy that finds no idle thread before the work is done never starts. `work` takes its
// pieces from shared state and returns when none are left.
void RunShared(WorkPool* pool, int threads, const std::function<void()>& work);

}  // namespace relivox
