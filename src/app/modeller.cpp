// Start-up, the main loop and shutdown. The model is written back to "model.dta" however
// the run ends after start-up, so a session's work is never lost.
#include "app/modeller.h"

#include <cstdio>
#include <string>

#include "app/dispatch.h"
#include "app/panel.h"
#include "import/browser.h"
#include "model/model_file.h"
#include "platform/files.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace relivox {

namespace {

constexpr const char* kBanner = " -RELIVOX- 1998 -  photo to relief modeller ";
constexpr const char* kMainScreen = "modeller.vga";

void WriteBanner(Platform& p) { WriteTextLine(p, kBanner, 0, 15); }

// A model.dta that could not be read is moved aside before a new one replaces it.
std::string KeepUnusableModelFile(Platform& p) {
  std::string kept = "model.bad";
  for (int n = 2; NormalFileExists(kept) && n < 1000; ++n) kept = "model-" + std::to_string(n) + ".bad";
  if (std::rename(kModelFileName, kept.c_str()) != 0) return "";
  WriteTextLine(p, std::string(kModelFileName) + " could not be read at start; it is kept as " + kept + ".");
  return kept;
}

struct ExitState {
  bool modelWritten = false;
  bool keepOldFile = false;  // the file found at start was unusable
};

// Commits the live model and writes "model.dta"; false (with a message) when that failed.
bool WriteModelAtExit(Modeller& m, ExitState& e) {
  if (e.modelWritten) return true;
  e.modelWritten = true;
  if (e.keepOldFile && NormalFileExists(kModelFileName)) KeepUnusableModelFile(m.p);
  CommitBase(m.store);
  if (SaveModelFile(m.store)) return true;
  WriteTextLine(m.p, std::string("Could not write ") + kModelFileName + " in " + FullPath(".") +
                         ": the model of this session is lost.");
  return false;
}

}  // namespace

int RunModeller(Platform& p) {
  Modeller m(p);
  ExitState exitState;

  // Start-up, in this order.
  InitCursorFacility(p);
  WriteBanner(p);
  m.store = MakeStore();
  exitState.keepOldFile = LoadModelFile(m.store) == ModelFileStatus::Unusable;
  DetectMouse(p);
  // The reset driver keeps its pointer hidden; one show brings it to the shown level, so
  // that the hide and show around the rest of start-up leave it visible.
  ShowPointer(p);
  SetVideoMode(p, kGraphicsMode);
  HidePointer(p);
  m.ui.buffers.dialog.pixels.reserve(288 * 201);
  m.ui.buffers.preview.pixels.reserve(101 * 101);
  m.ui.hint.saved.pixels.reserve(151 * 11);
  m.ui.buffers.list.pixels.reserve(96 * 435);
  m.ui.buffers.row.pixels.reserve(91 * 11);
  SetView(m.view, 0.0, 45.0, m.store.Zoom);
  ComputeViewMatrix(m.view);
  LoadScreenImage(p, m.ui.screen, kMainScreen);
  FadeIn(p);
  // From here on every end of the program writes the model first.
  InstallExitHandler(p, [&m, &exitState] { WriteModelAtExit(m, exitState); });
  ClearModelArea(p);
  RefreshPanel(m);
  ShowPointer(p);

  while (m.store.ExitRequested != kOn) MainLoopPass(m);

  // Shutdown.
  FadeOut(p);
  SetVideoMode(p, kTextMode);
  WriteBanner(p);
  bool written = WriteModelAtExit(m, exitState);
  if (m.store.ThumbsBuilt) RemoveThumbCache(m.store.LastThumbIndex);
  m.ui.buffers = SaveBuffers{};
  // The remaining exit handlers (the mouse reset) run as the program ends.
  RunExitHandlers(p);
  return written ? 0 : 1;
}

}  // namespace relivox
