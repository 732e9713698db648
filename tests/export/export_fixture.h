// Shared by the export tests: splitting DOS text into lines, a store with a recognisable
// model, a scripted platform that cannot hang, and a scope that works in a fresh directory.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/store.h"
#include "platform/platform.h"
#include "support/scripted_backend.h"
#include "support/test_support.h"

namespace relivox::test {

// The lines of a DOS text, without their CR LF. A line end without CR fails the test.
inline std::vector<std::string> DosLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text does not end with a line end";
      lines.push_back(text.substr(start));
      break;
    }
    if (end == start || text[end - 1] != '\r') ADD_FAILURE() << "bare LF after line " << lines.size();
    lines.push_back(text.substr(start, end == start ? 0 : end - 1 - start));
    start = end + 1;
  }
  return lines;
}

// Every cell of BaseGrid gets its own height pattern, so that a wrong cell shows.
inline Store PatternStore(int resolutionX, int resolutionY) {
  Store s = MakeStore();
  s.ResolutionX = static_cast<uint8_t>(resolutionX);
  s.ResolutionY = static_cast<uint8_t>(resolutionY);
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) At(s.BaseGrid, i, j) = StoreByte(i * 7 - j * 3 + 5);
  return s;
}

// Wraps the scripted backend: once the script has run out, a few hundred idle reads later it
// asks the program to close, so that a dialog waiting for a click that never comes ends.
class BoundedBackend final : public ScriptForwardingBackend {
 public:
  std::function<void(Platform&)> onRead;  // a look at the screen before each read
  int idleReads = 0;

  DeviceMouse ReadMouse(Platform& p) override {
    if (onRead) onRead(p);
    if (script.steps.empty() && ++idleReads > 500) p.closeRequested = true;
    return script.ReadMouse(p);
  }
};

inline BoundedBackend& UseBoundedBackend(Platform& p) { return UseBackend<BoundedBackend>(p); }

// Runs the test body inside a fresh directory and goes back afterwards.
class InTempDir {
 public:
  explicit InTempDir(const std::string& name) : back_(std::filesystem::current_path()) {
    std::filesystem::current_path(MakeTempDir(name));
  }
  ~InTempDir() { std::filesystem::current_path(back_); }

 private:
  std::filesystem::path back_;
};

}  // namespace relivox::test
