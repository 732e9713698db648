// A backend for toolkit tests that look at the screen while a wait or a retrace is going on,
// or that need a machine without a mouse driver.
#pragma once

#include <functional>

#include "support/scripted_backend.h"

namespace relivox::test {

class ProbeBackend final : public QuietBackend {
 public:
  std::function<void(Platform&, int)> onDelay;     // called at the start of every wait
  std::function<void(Platform&)> onRetraceStart;  // called when the retrace bit comes on
  bool driverPresent = true;
  int waitedMs = 0;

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

inline ProbeBackend& UseProbeBackend(Platform& p) { return UseBackend<ProbeBackend>(p); }

}  // namespace relivox::test
