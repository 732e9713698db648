// A backend for toolkit tests that look at the screen while a wait or a retrace is going on,
// or that need a machine without a mouse driver.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace relivox::test {

class ProbeBackend final : public Backend {
 public:
  std::function<void(Platform&, int)> onDelay;     // called at the start of every wait
  std::function<void(Platform&)> onRetraceStart;  // called when the retrace bit comes on
  bool driverPresent = true;
  int waitedMs = 0;

  DeviceMouse ReadMouse(Platform& p) override { return {p.mouse.x, p.mouse.y, 0, 0}; }
  void WarpMouse(Platform&, int, int) override {}
  bool KeyWaiting(Platform&) override { return false; }
  int ReadKey(Platform&) override { return 13; }
  void DiscardKeys(Platform&) override {}
  void Sound(Platform&, int) override {}
  void NoSound(Platform&) override {}
  void Delay(Platform& p, int ms) override {
    if (onDelay) onDelay(p, ms);
    waitedMs += ms;
  }
  uint64_t Microseconds(Platform&) override { return static_cast<uint64_t>(waitedMs) * 1000; }
  // The bit is on for three polls of every eight, starting in the off phase, so that a wait
  // that does not first let a retrace end would see the same retrace twice.
  bool RetraceBit(Platform& p) override {
    bool on = ++polls_ % 8 >= 5;
    if (on && !wasOn_ && onRetraceStart) onRetraceStart(p);
    wasOn_ = on;
    return on;
  }
  bool MouseDriverPresent(Platform&) override { return driverPresent; }

 private:
  int polls_ = 0;
  bool wasOn_ = false;
};

inline ProbeBackend& UseProbeBackend(Platform& p) {
  auto backend = std::make_unique<ProbeBackend>();
  ProbeBackend& ref = *backend;
  p.backend = std::move(backend);
  return ref;
}

}  // namespace relivox::test
