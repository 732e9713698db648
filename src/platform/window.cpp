// Finds, loads and opens the window module.
#include "platform/window.h"

#include <dlfcn.h>
#include <unistd.h>

#include <sys/stat.h>

namespace relivox {

namespace {

std::string ProgramPath() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink adds no terminator and cuts a long path without an error, so a result that fills all
  // 4096 bytes may be incomplete and counts as failure. An empty string tells OpenWindow that the
  // path is unknown.
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return "";
  path.resize(static_cast<size_t>(n));
  return path;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> WindowModulePlaces(const std::string& programPath) {
  const size_t slash = programPath.rfind('/');
  // "/opt/bin/app" gives the folder "/opt/bin". A program directly under the root gives "",
  // because the slash added below already stands for the root, and a path without a slash gives
  // ".".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "" : programPath.substr(0, slash);
  return {folder + "/" + kWindowModuleName, folder + "/../lib/relivox/" + kWindowModuleName};
}

WindowOpening OpenWindow() {
  WindowOpening w;
  const std::string program = ProgramPath();
  if (program.empty()) {
    w.moduleMissing = true;
    w.error = std::string("cannot find the window module ") + kWindowModuleName + ": the program's own path is unknown";
    return w;
  }
  const std::vector<std::string> places = WindowModulePlaces(program);
  std::string found;
  for (const std::string& place : places)
    if (IsRegularFile(place)) {
      found = place;
      break;
    }
  if (found.empty()) {
    w.moduleMissing = true;
    // The message names both candidates by index, so WindowModulePlaces must go on returning at
    // least two.
    w.error = std::string("the window module ") + kWindowModuleName + " is missing (looked for " + places[0] + " and " +
              places[1] + "); the command line and --replay work without it";
    return w;
  }
  // Never unloaded: the window's libraries keep threads and handlers to the end of the run.
  void* module = ::dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    w.moduleMissing = true;
    // Reading dlerror also clears it, so the text is fetched once and kept. A file that fails to
    // load ends the attempt: the second place is not tried.
    const char* why = ::dlerror();
    w.error = "cannot load the window module " + found + ": " + (why ? why : "unknown reason");
    return w;
  }
  auto layout = static_cast<const WindowLayout*>(::dlsym(module, kWindowLayoutSymbol));
  auto open = reinterpret_cast<OpenWindowEntry>(::dlsym(module, kOpenWindowSymbol));
  if (!layout || !open) {
    w.moduleMissing = true;
    w.error = found + " is not a window module of relivox";
    return w;
  }
  // This has to come before the call to open, which already passes structures across the boundary.
  if (!(*layout == kWindowLayout)) {
    w.moduleMissing = true;
    w.error = found + " belongs to another build of relivox";
    return w;
  }
  WindowServices services;
  services.captureDisplay = &CaptureDisplay;
  services.expandToArgb = &ExpandToArgb;
  services.mouseCursorVisible = &MouseCursorVisible;
  // The raw pointer from the module becomes owned here. From this point moduleMissing stays false,
  // so a failure means that a usable module could not open its window.
  w.backend.reset(open(services, w.error));
  if (!w.backend && w.error.empty()) w.error = "the window did not open";
  return w;
}

}  // namespace relivox
