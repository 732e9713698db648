#include "platform/work_pool.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include <pthread.h>
#include <signal.h>

namespace relivox {

WorkPool::WorkPool(int threads) : most_(std::max(0, threads - 1)) {}

WorkPool::~WorkPool() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    workers.swap(workers_);
  }
  changed_.notify_all();
  for (std::thread& t : workers) t.join();
}

void WorkPool::Submit(std::function<void()> task) {
  bool start = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(std::move(task));
    // One more thread where the queue holds more tasks than threads wait for.
    start = static_cast<int>(queue_.size()) > idle_ && started_ < most_;
    if (start) ++started_;
  }
  changed_.notify_all();
  if (!start) return;
  // The pool's threads take no signals: a handler runs on the thread that made the pool,
  // where the code that must not be interrupted can hold them back.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread worker;
  try {
    worker = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    // No thread to be had now: the task waits for one that is, or for HelpUntil.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  std::lock_guard<std::mutex> hold(lock_);
  if (worker.joinable())
    workers_.push_back(std::move(worker));
  else
    --started_;
}

// Takes the first task off the queue and runs it without the lock; `hold` holds the lock
// before and after.
void WorkPool::RunFront(std::unique_lock<std::mutex>& hold) {
  std::function<void()> task = std::move(queue_.front());
  queue_.pop_front();
  hold.unlock();
  task();
  hold.lock();
  changed_.notify_all();
}

void WorkPool::Work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    ++idle_;
    changed_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, with nothing left
    RunFront(hold);
  }
}

void WorkPool::HelpUntil(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [&] { return done() || !queue_.empty(); });
    if (done()) return;
    RunFront(hold);
  }
}

void WorkPool::Notify(const std::function<void()>& change) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (change) change();
  }
  changed_.notify_all();
}

void RunShared(WorkPool* pool, int threads, const std::function<void()>& work) {
  if (threads <= 1) {
    work();
    return;
  }
  if (!pool) {
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
    return;
  }
  // Helpers that start after the work is closed return at once, without touching `work`.
  struct Share {
    std::mutex lock;
    std::condition_variable ended;
    bool closed = false;
    int active = 0;
  };
  auto share = std::make_shared<Share>();
  const std::function<void()>* job = &work;
  for (int t = 1; t < threads; ++t)
    pool->Submit([share, job] {
      {
        std::lock_guard<std::mutex> hold(share->lock);
        if (share->closed) return;
        ++share->active;
      }
      (*job)();
      std::lock_guard<std::mutex> hold(share->lock);
      if (--share->active == 0) share->ended.notify_all();
    });
  work();
  std::unique_lock<std::mutex> hold(share->lock);
  share->closed = true;
  share->ended.wait(hold, [&] { return share->active == 0; });
}

}  // namespace relivox
