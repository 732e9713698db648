// Files replaced so that a crash loses neither the data nor the rename: each new file is
// synced before it is renamed into place, and its folder after. Read from the system calls
// the program makes, as strace lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "import/pcx_fixture.h"
#include "support/replay_run.h"

namespace relivox {
namespace {

using test::ReadText;
using test::RunCommand;

struct FileEvent {
  enum Kind { Sync, Rename } kind;
  std::string path, to;  // the synced file or folder; a rename from path to `to`
};

// The syncs and renames of a run, in order, with each fsync's descriptor turned back into the
// path it was opened with. Calls that other threads interrupted come in two lines and are
// joined first.
std::vector<FileEvent> ParseTrace(const std::string& trace) {
  static const std::regex kOpen(R"re(openat\(AT_FDCWD, "([^"]*)", [^)]*\) += (\d+))re");
  static const std::regex kSync(R"re(^f(?:data)?sync\((\d+)\) += 0)re");
  static const std::regex kRename(R"re(^rename(?:at2?)?\((?:AT_FDCWD, )?"([^"]*)", (?:AT_FDCWD, )?"([^"]*)".*= 0)re");
  std::vector<FileEvent> events;
  // The path behind a descriptor when the call began: another thread may close it and open
  // another file under the same number before the call's second line.
  std::map<std::string, std::string> open;
  struct Unfinished {
    std::string call, path;
  };
  std::map<std::string, Unfinished> unfinished;  // by process id
  static const std::regex kDescriptor(R"re(^f(?:data)?sync\((\d+))re");
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // "PID  call": strace pads the process id to five places.
    const size_t space = line.find(' ');
    const std::string pid = line.substr(0, space);
    std::string call = line.substr(std::min(line.find_first_not_of(' ', space), line.size())), path;
    std::smatch m;
    if (const size_t cut = call.find(" <unfinished ...>"); cut != std::string::npos) {
      Unfinished& u = unfinished[pid];
      u.call = call.substr(0, cut);
      u.path = std::regex_search(u.call, m, kDescriptor) ? open[m[1]] : "";
      continue;
    }
    if (call.starts_with("<... ")) {
      path = unfinished[pid].path;
      call = unfinished[pid].call + call.substr(call.find("resumed>") + 8);
      unfinished.erase(pid);
    }
    if (std::regex_search(call, m, kOpen)) {
      open[m[2]] = m[1];
    } else if (std::regex_search(call, m, kSync)) {
      events.push_back({FileEvent::Sync, path.empty() ? open[m[1]] : path, ""});
    } else if (std::regex_search(call, m, kRename)) {
      events.push_back({FileEvent::Rename, m[1], m[2]});
    }
  }
  return events;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Runs the program under strace in dir and checks the order of its syncs and renames: every
// renamed file was synced before its rename, every folder that got a rename is synced after
// the last one, and one folder is synced once however many files went into it. Returns the
// events for further checks.
std::vector<FileEvent> CheckDurableRun(const std::string& dir, const std::string& args, const std::string& limits = "") {
  const std::string trace = dir + "/trace";
  // LeakSanitizer cannot run under a tracer.
  auto r = RunCommand("cd '" + dir + "' && " + limits + "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o '" + trace +
                      "' -e trace=openat,fsync,fdatasync,rename,renameat,renameat2 '" RELIVOX_BINARY "' " + args +
                      " </dev/null");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::vector<FileEvent> events = ParseTrace(ReadText(trace));
  std::map<std::string, size_t> lastRenameInto;
  for (size_t k = 0; k < events.size(); ++k) {
    if (events[k].kind != FileEvent::Rename) continue;
    const auto synced = std::find_if(events.begin(), events.begin() + k, [&](const FileEvent& e) {
      return e.kind == FileEvent::Sync && e.path == events[k].path;
    });
    EXPECT_NE(synced, events.begin() + k) << events[k].path << " is renamed before its data is synced";
    lastRenameInto[FolderOf(events[k].to)] = k;
  }
  EXPECT_FALSE(lastRenameInto.empty()) << "nothing was renamed into place";
  for (const auto& [folder, last] : lastRenameInto) {
    const std::string& name = folder;
    const auto syncs = std::count_if(events.begin() + last, events.end(), [&](const FileEvent& e) {
      return e.kind == FileEvent::Sync && e.path == name;
    });
    EXPECT_EQ(syncs, 1) << folder << " is not synced once after its last rename";
  }
  return events;
}

class Durability : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunCommand("strace -V").exitCode != 0) GTEST_SKIP() << "strace is not installed";
    dir_ = test::ReplayDir("durable");
    for (const char* name : {"a.pcx", "b.pcx", "c.pcx"})
      test::WriteBytes(dir_ + "/" + name, test::EncodePcx(test::GradientPicture()));
  }
  std::string dir_;
};

TEST_F(Durability, EachOutputIsSyncedBeforeItsRenameAndItsFolderAfter) {
  // The replay writes model.dta at its end, which the export then reads.
  test::WriteText(dir_ + "/run.rvx", "polls 3\nclose\npolls 1\n");
  for (const char* args : {"--replay run.rvx", "convert a.pcx -o a.stl", "import a.pcx -o grey.pcx",
                           "export model.dta -o model.obj", "render -o model.png",
                           "relief a.pcx -o a-relief.stl", "relief a.pcx -o a-relief.3mf"}) {
    SCOPED_TRACE(args);
    CheckDurableRun(dir_, args);
  }
}

// A batch syncs all its files before the first rename, and each folder once after the last;
// a folder the batch made is synced into its parent too.
TEST_F(Durability, ABatchSyncsItsFilesBeforeAnyRenameAndEachFolderOnce) {
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const std::string out = std::string("made-") + jobs + "/deeper";
    const std::vector<FileEvent> events = CheckDurableRun(dir_, "convert a.pcx b.pcx c.pcx -o " + out + "/ -j " + jobs);
    const auto firstRename = std::find_if(events.begin(), events.end(), [](const FileEvent& e) { return e.kind == FileEvent::Rename; });
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const FileEvent& e) { return e.kind == FileEvent::Rename; }), 3);
    EXPECT_EQ(std::count_if(events.begin(), firstRename,
                            [&](const FileEvent& e) { return e.kind == FileEvent::Sync && e.path.starts_with(out + "/"); }),
              3);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [&](const FileEvent& e) { return e.kind == FileEvent::Sync && e.path == out; }),
              1);
    for (const std::string& parent : {std::string("made-") + jobs, std::string(".")})
      EXPECT_TRUE(std::any_of(firstRename, events.end(), [&](const FileEvent& e) {
        return e.kind == FileEvent::Sync && e.path == parent;
      })) << parent << " does not get the new folder's name synced";
  }
}

// More files than the program may hold open at once: those past its budget are synced as they
// are written, and the batch still writes every one of them.
TEST_F(Durability, ABatchLargerThanTheOpenFileLimitSyncsTheRestAsItGoes) {
  std::string pictures;
  const std::vector<uint8_t> picture = test::EncodePcx(test::GradientPicture());
  for (int k = 0; k < 30; ++k) {
    const std::string name = "p" + std::to_string(k) + ".pcx";
    test::WriteBytes(dir_ + "/" + name, picture);
    pictures += name + " ";
  }
  const std::vector<FileEvent> events = CheckDurableRun(dir_, "convert " + pictures + "-o many/ --format dxf -j 2", "ulimit -n 24 && ");
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const FileEvent& e) { return e.kind == FileEvent::Rename; }), 30);
}

}  // namespace
}  // namespace relivox
