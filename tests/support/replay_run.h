// Running the whole program under a replay script in a fresh directory, and reading back what
// the run leaves there: the model file and its screenshots.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/model_file.h"
#include "model/store.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace relivox::test {

// Controls of the main screen and of its boxes, as "x y" for Click.
inline constexpr const char* kBrowse = "585 398";
inline constexpr const char* kSave = "589 427";
inline constexpr const char* kExit = "589 456";
inline constexpr const char* kDialogSave = "370 174";
inline constexpr const char* kDxfMark = "212 154";
inline constexpr const char* kConfirmOk = "150 174";
inline constexpr const char* kConfirmCancel = "229 174";

// A click on a control, and the passes that let the program answer it.
inline std::string Click(const char* where) { return std::string("click ") + where + "\npolls 3\n"; }
inline std::string Click(int x, int y) { return Click((std::to_string(x) + " " + std::to_string(y)).c_str()); }
// The exit button and Ok in its confirm box: the run ends and writes the model file.
inline const std::string kExitWithOk = Click(kExit) + Click(kConfirmOk);

// A new empty directory under the build tree holding the main screen image.
inline std::string ReplayDir(const std::string& name) {
  std::string dir = MakeTempDir(name);
  std::filesystem::copy_file(RELIVOX_SHARE_DIR "/modeller.vga", dir + "/modeller.vga");
  return dir;
}

// Writes the script to run.rvx in dir and runs the program on it there.
inline RunResult RunReplay(const std::string& dir, const std::string& script) {
  WriteText(dir + "/run.rvx", script);
  return RunRelivox(dir, "--replay run.rvx");
}

struct ReplayRun {
  std::string dir;
  RunResult result;
  Store saved = MakeStore();  // the model file the run left, where the test reads it back
};

// The model file a run left in dir; one that does not load fails the test.
inline Store SavedModel(const std::string& dir) {
  Store s = MakeStore();
  EXPECT_EQ(LoadModelFile(s, dir + "/model.dta"), ModelFileStatus::Loaded);
  return s;
}

// A screenshot the run took; one that cannot be read fails the test.
inline IndexedImage Shot(const ReplayRun& run, const std::string& name) {
  IndexedImage img;
  EXPECT_TRUE(ReadPng(run.dir + "/" + name, img)) << name;
  return img;
}
inline int PixelOf(const IndexedImage& img, int x, int y) { return img.pixels[static_cast<size_t>(y) * img.width + x]; }

}  // namespace relivox::test
