// relivox: turns a photograph into a 3D relief model. Without arguments it opens a window;
// `relivox --replay SCRIPT [--replay-log FILE]` runs headless with input from a script,
// `--record FILE` writes the session's input as such a script, and the subcommands convert,
// import, export and render work on files (see relivox --help).
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "app/command_line.h"
#include "app/modeller.h"
#include "platform/files.h"
#include "platform/record.h"
#include "platform/replay.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  using namespace relivox;
  SessionOptions session;
  if (auto status = RunCommandLine(argc, argv, session)) return *status;
  Platform p;
  std::string error;
  if (!session.replay.empty()) {
    p.backend = MakeReplayBackendFromFile(session.replay, session.replayLog, error);
  } else {
    WindowOpening window = OpenWindow();
    if (window.moduleMissing) {
      std::fprintf(stderr, "relivox: %s\n", window.error.c_str());
      return 1;
    }
    if (!window.backend) {
      // Not a mistake in the command line: the same command works where there is a display.
      std::fprintf(stderr,
                   "relivox: %s. Start it where a display is, in a virtual one (xvfb-run relivox), or "
                   "headless with --replay SCRIPT.\n",
                   window.error.c_str());
      return 1;
    }
    p.backend = std::move(window.backend);
  }
  if (p.backend && !session.record.empty()) p.backend = MakeRecordingBackend(std::move(p.backend), session.record, error);
  if (!p.backend) {
    std::fprintf(stderr, "relivox: %s\n", error.c_str());
    return 2;
  }
  const int status = RunModeller(p);
  return CloseBackendFiles(p) ? status : std::max(status, 1);
}
