// Small helpers shared by the tests: a fresh working directory, running the program, files,
// and a plain screen to draw on.
#pragma once

#include <string>

#include "platform/platform.h"

namespace relivox::test {

// Makes a new empty directory under the build tree and returns its path.
std::string MakeTempDir(const std::string& name);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};
// Runs a shell command line; a command that cannot be started leaves exitCode at -1.
RunResult RunCommand(const std::string& command);
// Runs the relivox binary in dir with the given arguments.
RunResult RunRelivox(const std::string& dir, const std::string& args);

// A headless platform in the 16-colour mode with the whole screen grey (colour 7), the
// background the menus and widgets are drawn on.
Platform GreyScreen();

}  // namespace relivox::test
