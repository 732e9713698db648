// The modeller's session against what its folder holds: outputs named like the script or
// the artwork, a lock that is not a file, a folder that cannot take model.dta, recordings
// and screenshots that must only appear whole, and names with control characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "import/pcx_fixture.h"
#include "support/test_support.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::RunCommand;
using test::RunRelivox;
using test::WriteText;

constexpr const char* kCloseAtOnce = "polls 10\nclose\npolls 1\n";
constexpr const char* kBrowse = "click 585 398\npolls 3\n";  // builds the thumbnails, reading ramp.pcx

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A folder with the artwork, a picture and the script run.rvx.
std::string Prepared(const std::string& name, const std::string& script = kCloseAtOnce) {
  const std::string dir = test::MakeTempDir(name);
  fs::copy_file(RELIVOX_SHARE_DIR "/modeller.vga", dir + "/modeller.vga");
  test::WriteBytes(dir + "/ramp.pcx", test::EncodePcx(test::GradientPicture()));
  WriteText(dir + "/run.rvx", script);
  return dir;
}

TEST(SessionOutputs, AnOutputThatIsTheScriptTheArtworkOrAPictureIsRefusedBeforeAnythingIsWritten) {
  const char* cases[] = {
      "--replay run.rvx --record run.rvx",
      "--replay run.rvx --record ./sub/../run.rvx",
      "--replay run.rvx --record link.rvx",
      "--replay run.rvx --replay-log run.rvx",
      "--replay run.rvx --replay-log link.rvx",
      "--replay run.rvx --record out.rvx --replay-log out.rvx",
      "--replay run.rvx --record modeller.vga",
      "--replay run.rvx --record ramp.pcx",
  };
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    const std::string dir = Prepared("outputs");
    fs::create_directory(dir + "/sub");
    fs::create_symlink("run.rvx", dir + "/link.rvx");
    const std::string vga = ReadText(dir + "/modeller.vga"), pcx = ReadText(dir + "/ramp.pcx");
    auto r = RunRelivox(dir, args);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(Lines(r.output), 1) << r.output;
    EXPECT_EQ(ReadText(dir + "/run.rvx"), kCloseAtOnce);
    EXPECT_TRUE(ReadText(dir + "/modeller.vga") == vga && ReadText(dir + "/ramp.pcx") == pcx);
    EXPECT_FALSE(fs::exists(dir + "/model.dta"));
    EXPECT_FALSE(fs::exists(dir + "/out.rvx"));
  }
}

TEST(SessionOutputs, AShotThatWouldReplaceWhatTheSessionReadsIsRefused) {
  const struct {
    const char* name;
    const char* before;  // script lines before the shot
  } cases[] = {{"run.rvx", ""}, {"modeller.vga", ""}, {"ramp.pcx", kBrowse}, {"link.png", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = std::string("polls 5\n") + c.before + "shot " + c.name + "\n" + kCloseAtOnce;
    const std::string dir = Prepared("shot-kept", script);
    fs::create_symlink("modeller.vga", dir + "/link.png");
    const std::string vga = ReadText(dir + "/modeller.vga"), pcx = ReadText(dir + "/ramp.pcx");
    auto r = RunRelivox(dir, "--replay run.rvx");
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_NE(r.output.find("which the session reads"), std::string::npos) << r.output;
    EXPECT_EQ(ReadText(dir + "/run.rvx"), script);
    EXPECT_TRUE(ReadText(dir + "/modeller.vga") == vga && ReadText(dir + "/ramp.pcx") == pcx);
  }
}

// A recording or a shot replaces a link by a file of its own, and a session that cannot
// start leaves an earlier recording as it was.
TEST(SessionOutputs, RecordingsAndShotsReplaceLinksAndAFailedStartKeepsTheOldRecording) {
  const std::string dir = Prepared("outputs-links", "polls 5\nshot shot.png\n" + std::string(kCloseAtOnce));
  for (const char* name : {"rec.rvx", "shot.png"}) {
    WriteText(dir + "/" + name + ".txt", "the user's");
    fs::create_symlink(name + std::string(".txt"), dir + "/" + name);
  }
  auto r = RunRelivox(dir, "--replay run.rvx --record rec.rvx");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadText(dir + "/rec.rvx.txt"), "the user's");
  EXPECT_EQ(ReadText(dir + "/shot.png.txt"), "the user's");
  EXPECT_FALSE(fs::is_symlink(dir + "/rec.rvx"));
  EXPECT_FALSE(fs::is_symlink(dir + "/shot.png"));
  EXPECT_NE(ReadText(dir + "/rec.rvx").find("\nclose\n"), std::string::npos);

  const std::string recorded = ReadText(dir + "/rec.rvx");
  fs::remove(dir + "/modeller.vga");
  r = RunRelivox(dir, "--replay run.rvx --record rec.rvx");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(ReadText(dir + "/rec.rvx"), recorded);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// A session stopped by a signal leaves the old recording and no temporary beside it.
TEST(SessionOutputs, AStoppedSessionLeavesTheOldRecording) {
  const std::string dir = Prepared("outputs-stopped", "polls 2000000000\nclose\npolls 1\n");
  WriteText(dir + "/rec.rvx", "an older recording\n");
  auto r = RunCommand("cd '" + dir + "' && { '" RELIVOX_BINARY "' --replay run.rvx --record rec.rvx & pid=$!; "
                      "n=0; until [ -e .relivox.lock ] && ls -A | grep -q '^.rec.rvx.tmp-' || [ $n -ge 3000 ]; do "
                      "n=$((n+1)); sleep 0.01; done; "
                      "kill -TERM $pid; wait $pid; echo status $?; }");
  EXPECT_NE(r.output.find("status 143"), std::string::npos) << r.output;
  EXPECT_EQ(ReadText(dir + "/rec.rvx"), "an older recording\n");
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// Under strace: the recording and the shot are never opened for writing under their own
// names; each is written under a temporary that is synced before it is renamed into place.
TEST(SessionOutputs, RecordingsAndShotsAreWrittenOnlyThroughASyncedRename) {
  if (RunCommand("strace -V").exitCode != 0) GTEST_SKIP() << "strace is not installed";
  const std::string dir = Prepared("outputs-strace", "polls 5\nshot shot.png\n" + std::string(kCloseAtOnce));
  WriteText(dir + "/rec.rvx", "an older recording\n");
  const std::string trace = dir + "/trace";
  auto r = RunCommand("cd '" + dir + "' && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o '" + trace +
                      "' -e trace=openat,fsync,rename '" RELIVOX_BINARY "' --replay run.rvx --record rec.rvx");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> calls;
  std::istringstream lines(ReadText(trace));
  for (std::string line; std::getline(lines, line);) calls.push_back(line.substr(line.find_first_not_of("0123456789 ")));
  for (const std::string name : {"rec.rvx", "shot.png"}) {
    SCOPED_TRACE(name);
    const std::regex open("^openat\\(AT_FDCWD, \"([^\"]*)\", [^)]*O_WRONLY[^)]*\\) = (\\d+)");
    const std::string temp = "." + std::string(name) + ".tmp-";
    std::string fd;
    bool renamed = false;
    for (const std::string& call : calls) {
      std::smatch m;
      if (std::regex_search(call, m, open)) {
        EXPECT_NE(m[1], name) << "opened for writing under its own name: " << call;
        if (m[1].str().starts_with(temp)) fd = m[2];
      } else if (call.starts_with("rename(\"" + temp)) {
        EXPECT_NE(call.find("\"" + std::string(name) + "\""), std::string::npos) << call;
        EXPECT_TRUE(fd.empty()) << "renamed before its data was synced";
        renamed = true;
      } else if (!fd.empty() && call.starts_with("fsync(" + fd + ")")) {
        fd.clear();
      }
    }
    EXPECT_TRUE(renamed) << "never renamed into place";
  }
}

TEST(SessionFolder, ALockThatIsNotAFileKeepsASecondSessionOut) {
  const char* kinds[] = {"directory", "link to a file", "dangling link"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    const std::string dir = Prepared("lock-kinds");
    const std::string lock = dir + "/.relivox.lock";
    if (kind == kinds[0]) fs::create_directory(lock);
    if (kind == kinds[1]) {
      WriteText(dir + "/other", "");
      fs::create_symlink("other", lock);
    }
    if (kind == kinds[2]) fs::create_symlink("nowhere", lock);
    auto r = RunRelivox(dir, "--replay run.rvx");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("is not a lock file"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir + "/model.dta"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(lock)));
  }
}

// model.dta that cannot be written is said at the start, and at exit the model goes to the
// state folder under a name with the time in it.
TEST(SessionFolder, AFolderThatCannotTakeTheModelSaysSoAndSavesItElsewhere) {
  const struct {
    const char* what;
    const char* setup;
    bool asNobody;  // the superuser may write anywhere: such a case runs the session as nobody
    int status;     // 2 where the browser cannot make its cache either, which ends the session
  } cases[] = {
      {"model.dta is a directory", "mkdir model.dta state &&", false, 1},
      {"model.dta is write-protected",
       "'" RELIVOX_BINARY "' convert -q ramp.pcx -o model.dta && chmod 444 model.dta && mkdir state &&", false, 1},
      {"the folder may not be written (Permission denied)", "mkdir -m 777 state && chmod 555 . &&", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = Prepared("model-elsewhere", std::string("polls 5\n") + kBrowse + "click 149 50\npolls 3\n" +
                                                            kCloseAtOnce);
    const std::string as = c.asNobody && ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    auto r = RunCommand("{ cd '" + dir + "' && " + c.setup + " " + as + "env XDG_STATE_HOME='" + dir + "/state' '" +
                        RELIVOX_BINARY "' --replay run.rvx 2>state/err.txt >state/out.txt; }");
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(r.exitCode, c.status);
    const std::string err = ReadText(dir + "/state/err.txt");
    const size_t start = err.find("model.dta cannot be written in " + dir + ": " + c.what);
    EXPECT_EQ(start, 0u) << err;
    EXPECT_NE(err.find("at exit the model goes to " + dir + "/state/relivox/ instead"), std::string::npos) << err;
    std::vector<fs::path> saved;
    for (const auto& e : fs::directory_iterator(dir + "/state/relivox")) saved.push_back(e.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(std::regex_match(saved[0].filename().string(), std::regex("model-\\d{8}-\\d{6}\\.dta")));
    EXPECT_NE(err.find("the model of this session is saved as " + saved[0].string()), std::string::npos) << err;
    EXPECT_EQ(Lines(ReadText(saved[0])), 20405);
    EXPECT_EQ(ReadText(dir + "/state/out.txt").find("model.dta"), std::string::npos);
  }
}

// Messages go to standard error, the banner alone to standard output, and a name with a
// control character is written out in both, never sent to the terminal as it is.
TEST(SessionMessages, ErrorsGoToStandardErrorWithControlCharactersWrittenOut) {
  const std::string dir = test::MakeTempDir("messages") + "/bad\nname\x1b[2J";
  fs::create_directories(dir);
  WriteText(dir + "/run.rvx", kCloseAtOnce);
  auto r = RunCommand("{ cd '" + dir + "' && '" RELIVOX_BINARY "' --replay run.rvx 2>err.txt >out.txt; }");
  EXPECT_EQ(r.exitCode, 1);
  const std::string out = ReadText(dir + "/out.txt"), err = ReadText(dir + "/err.txt");
  EXPECT_EQ(out.find("not found"), std::string::npos) << out;
  EXPECT_NE(err.find("/bad\\nname\\x1b[2J/modeller.vga not found."), std::string::npos) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;

  test::WriteBytes(dir + "/ramp.pcx", test::EncodePcx(test::GradientPicture()));
  r = RunCommand("cd '" + dir + "' && '" RELIVOX_BINARY "' convert ramp.pcx -o \"$(printf 'a\\tb\\n.asc')\" 2>&1");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("wrote a\\tb\\n.asc: "), std::string::npos) << r.output;
  EXPECT_EQ(Lines(r.output), 1) << r.output;
}

}  // namespace
}  // namespace relivox
