// The application: owns the store and every subsystem's state, starts up, runs the main
// loop and shuts down.
#pragma once

#include "model/store.h"
#include "platform/platform.h"
#include "ui/ui_state.h"
#include "view/view.h"

namespace relivox {

struct Modeller {
  explicit Modeller(Platform& platform) : p(platform) {}
  Platform& p;
  Store store = MakeStore();
  UiState ui;
  ViewState view;
};

// Runs the modeller on the given platform and returns the exit code.
int RunModeller(Platform& p);

}  // namespace relivox
