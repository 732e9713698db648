// The batch's own rules, in the process: temporary names within the name limit, the memory
// admission of jobs, and the removal of what killed batches left.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/batch.h"
#include "support/test_support.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;

TEST(Batch, TemporaryNamesStayBesideTheOutputAndWithinTheNameLimit) {
  const std::string longName = std::string(248, 'n') + ".stl";  // 252 bytes
  struct Case {
    std::string output;
    std::string expected;  // empty: only the rules below
  };
  const Case kCases[] = {
      {"a.stl", ".a.stl.part-123-4"},
      {"out/sub/a.stl", "out/sub/.a.stl.part-123-4"},
      {"/abs/" + std::string(235, 'm') + ".obj", "/abs/." + std::string(235, 'm') + ".obj.part-123-4"},  // 255
      {"out/" + longName, ""},
      {std::string(255, 'z'), ""},
  };
  for (const Case& c : kCases) {
    const std::string temp = TemporaryNameFor(c.output, 123, 4);
    SCOPED_TRACE(temp);
    if (!c.expected.empty()) {
      EXPECT_EQ(temp, c.expected);
    }
    EXPECT_LE(fs::path(temp).filename().string().size(), 255u);
    EXPECT_EQ(fs::path(temp).parent_path(), fs::path(c.output).parent_path());
    long pid = 0;
    EXPECT_TRUE(IsBatchTemporary(fs::path(temp).filename().string(), pid));
    EXPECT_EQ(pid, 123);
  }
  // Long names that differ only near their end keep apart.
  EXPECT_NE(TemporaryNameFor(longName, 1, 0), TemporaryNameFor(std::string(248, 'n') + ".obj", 1, 0));
  EXPECT_EQ(TemporaryNameFor(longName, 1, 0).substr(0, 9), ".relivox-");

  for (const char* other : {"a.stl", "a.stl.part-1-2", ".part-1-2", ".a.part-1-", ".a.part--2", ".a.part-x-2",
                            ".a.part-1-2x", ".a.part-0-2", ".a.part-1-2-3"}) {
    long pid = 0;
    EXPECT_FALSE(IsBatchTemporary(other, pid)) << other;
  }
}

TEST(Batch, AdmissionKeepsRunningJobsWithinTheBudget) {
  constexpr uint64_t kBudget = 1000, kMax = UINT64_MAX;
  struct Case {
    uint64_t inUse;
    int running;
    uint64_t cost;
    bool admitted;
  };
  const Case kCases[] = {
      {0, 0, 10, true},       {990, 3, 10, true},  {991, 3, 10, false}, {0, 0, 5000, true},  // alone, though over
      {1, 1, 5000, false},    {0, 1, 1000, true},  {0, 1, 1001, false}, {kMax - 5, 2, 10, false},
      {500, 2, kMax, false},  {0, 0, kMax, true},  {0, 0, 0, true},     {1000, 5, 0, true},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(AdmitJob(c.inUse, c.running, c.cost, kBudget), c.admitted)
        << c.inUse << " in use by " << c.running << ", cost " << c.cost;
}

// Jobs of mixed sizes on many threads: never more than the budget at once, except a job
// over the budget, which runs alone; every job runs and writes its file.
TEST(Batch, JobsRunTogetherOnlyWithinTheBudget) {
  const std::string dir = test::MakeTempDir("batch-budget");
  const std::vector<uint64_t> costs = {600, 300, 300, 200, 1500, 100, 100, 100, 700, 400, 0, 999, 1, 250};
  std::vector<Job> jobs;
  for (size_t k = 0; k < costs.size(); ++k) jobs.push_back({std::to_string(k), dir + "/" + std::to_string(k) + ".txt"});
  std::mutex lock;
  uint64_t inUse = 0, peak = 0;
  int running = 0;
  bool bigAlone = true;
  BatchOptions options;
  options.memoryBudget = 1000;
  options.memory = [&](const Job& job) { return costs[std::stoul(job.input)]; };
  const int status = RunJobs(jobs, 8, [&](const Job& job) {
    const uint64_t cost = costs[std::stoul(job.input)];
    {
      std::lock_guard<std::mutex> hold(lock);
      inUse += cost;
      ++running;
      peak = std::max(peak, cost > 1000 ? 0 : inUse);
      if (cost > 1000 && running > 1) bigAlone = false;
    }
    // Work that lasts long enough for the others to pile up, were the admission to let them
    // (the checks hold however the threads are timed).
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    std::lock_guard<std::mutex> hold(lock);
    if (cost > 1000 && running > 1) bigAlone = false;
    inUse -= cost;
    --running;
    JobResult r;
    r.bytes = job.input;
    return r;
  }, true, options);
  EXPECT_EQ(status, 0);
  EXPECT_LE(peak, 1000u);
  EXPECT_TRUE(bigAlone);
  for (size_t k = 0; k < costs.size(); ++k) EXPECT_EQ(test::ReadText(jobs[k].output), std::to_string(k));
}

// Leftovers of a batch whose process is gone are removed by the next batch into that
// folder; those of a running batch, and files that only look alike, stay.
TEST(Batch, TemporariesOfEndedRunsAreRemovedByTheNextRun) {
  const std::string dir = test::MakeTempDir("batch-stale");
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), alive = std::to_string(::getppid());
  const std::vector<std::string> removed = {".a.stl.part-" + dead + "-0", ".relivox-0123456789abcdef.part-" + dead + "-7"};
  const std::vector<std::string> kept = {".a.stl.part-" + alive + "-0", "a.stl.part-" + dead + "-0", "notes.txt"};
  for (const auto& name : removed) test::WriteText(dir + "/" + name, "left");
  for (const auto& name : kept) test::WriteText(dir + "/" + name, "kept");
  fs::create_directory(dir + "/.d.part-" + dead + "-1");  // a folder is not a leftover
  JobResult x;
  x.bytes = "x";
  ASSERT_EQ(RunJobs({{"x", dir + "/x.txt"}}, 1, [&](const Job&) { return x; }, true), 0);
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
  for (const auto& name : kept) EXPECT_EQ(test::ReadText(dir + "/" + name), "kept") << name;
  EXPECT_TRUE(fs::is_directory(dir + "/.d.part-" + dead + "-1"));
  EXPECT_EQ(test::ReadText(dir + "/x.txt"), "x");
}

}  // namespace
}  // namespace relivox
