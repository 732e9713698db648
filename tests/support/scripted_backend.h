// A backend for tests: mouse states and keys come from queues, time is virtual, and beeps
// and waits are recorded.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace relivox::test {

class ScriptedBackend final : public Backend {
 public:
  struct Step {
    int x, y, buttons, leftReleases;
    int repeat;  // how many reads return this state
  };
  std::deque<Step> steps;     // once empty, reads return the last position with no buttons
  std::deque<int> keys;       // ReadKey on an empty queue returns 13 (Enter)
  std::vector<int> tones;     // every Sound() frequency
  int beeps() const { return static_cast<int>(tones.size()); }
  uint64_t now = 0;
  int reads = 0;

  // Queues a state for n reads.
  void Hold(int x, int y, int buttons, int n = 1) { steps.push_back({x, y, buttons, 0, n}); }
  // A click: one read pressed, then one read released (counting a left release).
  void Click(int x, int y) {
    steps.push_back({x, y, 1, 0, 1});
    steps.push_back({x, y, 0, 1, 1});
  }
  void Type(const std::string& text) {
    for (unsigned char c : text) keys.push_back(c);
  }

  DeviceMouse ReadMouse(Platform& p) override {
    now += 20;
    ++reads;
    if (steps.empty()) return {p.mouse.x, p.mouse.y, 0, 0};
    Step& s = steps.front();
    DeviceMouse d{s.x, s.y, s.buttons, s.leftReleases};
    s.leftReleases = 0;
    if (--s.repeat <= 0) steps.pop_front();
    return d;
  }
  void WarpMouse(Platform&, int, int) override {}
  bool KeyWaiting(Platform&) override { return !keys.empty(); }
  int ReadKey(Platform&) override {
    if (keys.empty()) return 13;
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  void DiscardKeys(Platform&) override {}
  void Sound(Platform&, int hz) override { tones.push_back(hz); }
  void NoSound(Platform&) override {}
  void Delay(Platform&, int ms) override { now += static_cast<uint64_t>(ms) * 1000; }
  uint64_t Microseconds(Platform&) override { return now; }
  bool RetraceBit(Platform&) override {
    now += 50;
    return now % 16667 < 1200;
  }
};

// A platform in the 16-colour mode driven by a ScriptedBackend; the backend stays owned by
// the platform and is returned for the test to feed.
inline ScriptedBackend& UseScriptedBackend(Platform& p) {
  auto backend = std::make_unique<ScriptedBackend>();
  ScriptedBackend& ref = *backend;
  p.backend = std::move(backend);
  return ref;
}

}  // namespace relivox::test
