// relivox: turns a photograph into a 3D relief model. Without arguments it opens a window;
// `relivox --replay SCRIPT [--replay-log FILE]` runs headless with input from a script,
// `--record FILE` writes the session's input as such a script, and the subcommands convert,
// import, export and render work on files (see relivox --help).
#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>
#include <utility>

#include "app/command_line.h"
#include "app/modeller.h"
#include "import/picture_file.h"
#include "platform/files.h"
#include "platform/record.h"
#include "platform/replay.h"
#include "platform/window.h"

namespace {

using namespace relivox;

// What an output of the session (the recording, the replay log) would destroy if it were
// written: the script, the other output, the artwork or a picture of the folder. Empty when
// it is none of them.
std::string ClashOfOutput(const SessionOptions& session, const std::string& output, const std::string& other) {
  if (output.empty()) return "";
  if (!session.replay.empty() && SameFile(output, session.replay)) return "the replay script " + session.replay;
  if (!other.empty() && SameFile(output, other)) return "the other output " + other;
  if (SameFile(output, "modeller.vga")) return "the artwork modeller.vga";
  std::vector<std::string> pictures = FindFiles("*.pcx");
  for (const std::string& photo : FindPhotos()) pictures.push_back(photo);
  for (const std::string& picture : pictures)
    if (SameFile(output, picture)) return "the picture " + picture;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  SessionOptions session;
  if (auto status = RunCommandLine(argc, argv, session)) return *status;
  // Refused before anything is opened for writing, so that the script is never truncated.
  for (const auto& [option, output, other] : {std::tuple{"--record", session.record, session.replayLog},
                                               std::tuple{"--replay-log", session.replayLog, session.record}}) {
    const std::string clash = ClashOfOutput(session, output, other);
    if (clash.empty()) continue;
    std::fprintf(stderr, "relivox: %s %s is %s; name another file\n", option, EscapeControls(output).c_str(),
                 EscapeControls(clash).c_str());
    return 2;
  }
  Platform p;
  for (const std::string& name : {session.replay, session.replayLog, session.record})
    if (!name.empty()) KeepFile(p, name);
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
    std::fprintf(stderr, "relivox: %s\n", EscapeControls(error).c_str());
    return 2;
  }
  int status = RunModeller(p);
  if (p.displayLost) {
    std::fprintf(stderr, "relivox: the connection to the display was lost; the session has ended as a close does\n");
    status = std::max(status, 1);
  }
  return CloseBackendFiles(p) ? status : std::max(status, 1);
}
