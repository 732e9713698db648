/*
 * Gives tests a directory of their own, byte-exact file access, captured program runs and a
 * prepared screen. RunRelivox only builds a command line; RunCommand starts it through the shell,
 * gathers its output and turns the wait status into an exit code. The helpers share no state in
 * memory.
 */
#include "support/test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace relivox::test {

namespace fs = std::filesystem;

std::string MakeTempDir(const std::string& name) {
  // The process id keeps test programs running at the same time apart. A second call with the same
  // name in one process empties the first directory.
  fs::path dir = fs::current_path() / "tmp" / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

RunResult RunCommand(const std::string& command) {
  const std::string cmd = command + " 2>&1";
  RunResult r;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  int status = ::pclose(pipe);
  // Death by a signal becomes 128 plus its number, as shells report it: SIGTERM, 15, gives 143.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

Platform GreyScreen() {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  SetFillColor(p, 7);
  Bar(p, 0, 0, 639, 479);
  return p;
}

RunResult RunRelivox(const std::string& dir, const std::string& args) {
  return RunCommand("cd '" + dir + "' && '" RELIVOX_BINARY "' " + args);
}

}  // namespace relivox::test
