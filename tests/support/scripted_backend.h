// Backends for tests: one whose mouse states and keys come from queues, with virtual time and
// beeps and waits recorded; one that hands every call to such a script, for tests that look in
// on some calls; and a quiet one to build stand-ins on.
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
  int closeAtRead = 0;  // when above 0, the window's close comes with that read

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
    if (++reads == closeAtRead) p.closeRequested = true;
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

// Hands every call to its script; a test overrides the calls it looks in on.
class ScriptForwardingBackend : public Backend {
 public:
  ScriptedBackend script;

  DeviceMouse ReadMouse(Platform& p) override { return script.ReadMouse(p); }
  void WarpMouse(Platform& p, int x, int y) override { script.WarpMouse(p, x, y); }
  bool KeyWaiting(Platform& p) override { return script.KeyWaiting(p); }
  int ReadKey(Platform& p) override { return script.ReadKey(p); }
  void DiscardKeys(Platform& p) override { script.DiscardKeys(p); }
  void Sound(Platform& p, int hz) override { script.Sound(p, hz); }
  void NoSound(Platform& p) override { script.NoSound(p); }
  void Delay(Platform& p, int ms) override { script.Delay(p, ms); }
  uint64_t Microseconds(Platform& p) override { return script.Microseconds(p); }
  bool RetraceBit(Platform& p) override { return script.RetraceBit(p); }
};

// No input, no sound, a clock that stands still and the retrace bit always on; a test
// overrides the calls it counts or steers.
class QuietBackend : public Backend {
 public:
  DeviceMouse ReadMouse(Platform& p) override { return {p.mouse.x, p.mouse.y, 0, 0}; }
  void WarpMouse(Platform&, int, int) override {}
  bool KeyWaiting(Platform&) override { return false; }
  int ReadKey(Platform&) override { return 13; }
  void DiscardKeys(Platform&) override {}
  void Sound(Platform&, int) override {}
  void NoSound(Platform&) override {}
  void Delay(Platform&, int) override {}
  uint64_t Microseconds(Platform&) override { return 0; }
  bool RetraceBit(Platform&) override { return true; }
};

// Gives the platform a new backend of type B, which the platform owns; returned for the test
// to feed or read.
template <class B>
B& UseBackend(Platform& p) {
  auto backend = std::make_unique<B>();
  B& ref = *backend;
  p.backend = std::move(backend);
  return ref;
}

inline ScriptedBackend& UseScriptedBackend(Platform& p) { return UseBackend<ScriptedBackend>(p); }

}  // namespace relivox::test
