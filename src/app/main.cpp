// relivox: turns a photograph into a 3D relief model. Without arguments it opens a window;
// `relivox --replay SCRIPT [--replay-log FILE]` runs headless with input from a script.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/modeller.h"
#include "platform/files.h"
#include "platform/replay.h"
#include "platform/sdl/sdl_backend.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: relivox [--replay SCRIPT [--replay-log FILE]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace relivox;
  std::string script, log;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--replay") == 0 && i + 1 < argc) {
      script = argv[++i];
    } else if (std::strcmp(argv[i], "--replay-log") == 0 && i + 1 < argc) {
      log = argv[++i];
    } else {
      return Usage();
    }
  }
  Platform p;
  std::string error;
  if (!script.empty()) {
    auto text = ReadWholeFile(script);
    if (!text) {
      std::fprintf(stderr, "relivox: cannot read replay script %s\n", script.c_str());
      return 2;
    }
    p.backend = MakeReplayBackend(std::string(text->begin(), text->end()), script, log, error);
  } else if (!log.empty()) {
    return Usage();
  } else {
    p.backend = MakeSdlBackend(error);
  }
  if (!p.backend) {
    std::fprintf(stderr, "relivox: %s\n", error.c_str());
    return 2;
  }
  return RunModeller(p);
}
