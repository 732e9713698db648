// The selection and buffer tools through the real controls under replay, on a model with
// varied heights and a patterned mask: each run ends with the exit dialog, and the
// "model.dta" it leaves is compared with what the formulas give.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "model/model_file.h"
#include "support/replay_run.h"
#include "view/view.h"

namespace relivox {
namespace {

using test::Click;
using test::kExitWithOk;
using test::PixelOf;
using test::ReplayRun;
using test::Shot;

// --- The prepared model --------------------------------------------------------------------

int8_t Height(int i, int j) {
  if (i == 5 && j == 5) return -128;
  return StoreByte(Round(30 * std::sin(i / 9.0) * std::cos(j / 13.0)) + (i * j) % 9);
}
// Blocks of 10 x 10 cells, every other one selected.
int8_t Mask(int i, int j) { return (i / 10 + j / 10) % 2 == 0 ? 1 : 0; }

Store Prepared() {
  Store s = MakeStore();
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) {
      At(s.ModelGrid, i, j) = Height(i, j);
      At(s.MaskGrid, i, j) = Mask(i, j);
    }
  s.BaseGrid = s.ModelGrid;  // the file holds the committed model
  return s;
}

// --- Running a script ----------------------------------------------------------------------

// The script on the prepared model, ended through the exit dialog, accepting.
ReplayRun RunScript(const std::string& name, const std::string& script) {
  ReplayRun run{test::ReplayDir("select-" + name), {}};
  EXPECT_TRUE(SaveModelFile(Prepared(), run.dir + "/model.dta"));
  run.result = test::RunReplay(run.dir, "polls 3\n" + script + kExitWithOk);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
  run.saved = test::SavedModel(run.dir);
  return run;
}

// --- The real controls -----------------------------------------------------------------------

// Opens a method field and chooses row k of its list; rows are 10 pixels apart.
std::string Choose(int fieldY, int firstRowY, int k) { return Click(30, fieldY) + Click(100, firstRowY + 10 * k); }
std::string SelectionType(int k) { return Choose(226, 227, k); }  // 0 Box, 1 Color, 2 Vertex
std::string SelectionMode(int k) { return Choose(250, 247, k); }  // Normal ADD SUB XOR All Rotate Clear
std::string CopyMethod(int k) { return Choose(273, 267, k); }     // Normal ADD All Rotate Del
std::string PasteMethod(int k) { return Choose(296, 277, k); }    // Normal OR AND XOR Add Sub Sinus MIX
const std::string kWandTool = Click(89, 243), kCutTool = Click(89, 265), kPasteTool = Click(89, 288);
std::string MaskButton(int k) { return Click(10, 149 + 10 * k); }  // Invert Expand Reduce Reset InvertSel
const std::string kUndo = Click(585, 18);
const std::string kCopyByMaskPreview = Click(580, 220);

// The paste tool pressed over the model, released at (px, py), strength set at pointer y.
std::string PasteGesture(int px, int py, int y, const std::string& shots = "") {
  return kPasteTool + "move 300 200\npolls 2\ndown\npolls 2\nmove " + std::to_string(px) + " " + std::to_string(py) +
         "\npolls 2\n" + (shots.empty() ? "" : "shot " + shots + "-place.png\n") + "up\npolls 2\nmove 0 " +
         std::to_string(y) + "\npolls 3\n" + (shots.empty() ? "" : "shot " + shots + "-strength.png\n") +
         Click(0, y);
}

// --- The formulas ------------------------------------------------------------------------------

void ApplyMode(const std::string& mode, int8_t& cell) {
  if (mode == "Normal" || mode == "ADD") cell = 1;
  else if (mode == "SUB" && cell == 1) cell = 0;
  else if (mode == "XOR") cell = cell == 0 ? 1 : 0;
}

int ColorOf(int z) { return static_cast<int>(Round(std::sin(z / 57.295) * 15 * 0.7)); }

void ColorPick(Store& s, int ci, int cj, double sense, const std::string& mode) {
  if (mode == "Normal") s.MaskGrid.fill(0);
  const int c0 = ColorOf(At(s.ModelGrid, ci, cj));
  const double t = sense * 0.0444444444444444;
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) {
      const int c = ColorOf(At(s.ModelGrid, i, j));
      if (c - t < c0 && c + t > c0) ApplyMode(mode, At(s.MaskGrid, i, j));
    }
}

void Square(Store& s, int i0, int i1, int j0, int j1, const std::string& mode) {
  if (mode == "Normal") s.MaskGrid.fill(0);
  for (int i = std::max(i0, 0); i <= std::min(i1, 100); ++i)
    for (int j = std::max(j0, 0); j <= std::min(j1, 100); ++j) ApplyMode(mode, At(s.MaskGrid, i, j));
}

// The vertex the modeller picks under a pointer placed on vertex (i, j) of the prepared model.
struct Picked {
  int x, y, i, j;
};
Picked PickOn(int i, int j) {
  const Store s = Prepared();
  ViewState v;
  SetView(v, 0.0, 45.0, s.Zoom);
  ComputeViewMatrix(v);
  const ScreenPoint at = *ScreenPosition(v, VertexPoint(s, i, j), 0, 0);
  const GridVertex found = *FindVertexNear(s, v, at.x, at.y);
  return {at.x, at.y, found.i, found.j};
}

// The paste of the buffer at release point (px, py) and strength k.
void Paste(Store& s, const std::string& method, int px, int py, int k) {
  const Store before = s;
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) {
      if (At(s.MaskGrid, i, j) != 1) continue;
      const int bi = static_cast<int>(std::clamp<long long>(Round(i - (px - 320) * (100 / 320.0)), 0, 100));
      const int bj = static_cast<int>(std::clamp<long long>(Round(j - (py - 240) * (100 / 240.0)), 0, 100));
      const int sv = At(s.BufferGrid, bi, bj), base = At(before.ModelGrid, i, j);
      const int16_t p = static_cast<int16_t>(sv * k);
      const long long r = Round(p / 96.0);
      long long out = base;
      if (method == "Normal" && sv != 0) out = r;
      if (method == "MIXTURE" && sv >= 2) out = r;
      if (method == "Additive") out = Round(base + p / 96.0);
      if (method == "Subtract") out = Round(base - p / 96.0);
      if (method == "OR") out = (r & 0xFF) | (base & 0xFF);
      if (method == "AND") out = (r & 0xFF) & (base & 0xFF);
      if (method == "XOR") out = (r & 0xFF) ^ (base & 0xFF);
      if (method == "Sinus") out = Round(sv * std::sin(bi * 1.8 / 57.295) * std::sin(bj * 1.8 / 57.295) * k / 24.0) + base;
      At(s.ModelGrid, i, j) = StoreByte(out);
    }
}
void CopySelection(Store& s) {
  for (int k = 0; k < kGridCells; ++k) s.BufferGrid[k] = s.MaskGrid[k] == 1 ? s.ModelGrid[k] : 0;
}

::testing::AssertionResult SameModel(const Store& saved, const Store& expected) {
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) {
      if (At(saved.ModelGrid, i, j) != At(expected.ModelGrid, i, j))
        return ::testing::AssertionFailure() << "height at " << i << "," << j << ": " << int(At(saved.ModelGrid, i, j))
                                             << " instead of " << int(At(expected.ModelGrid, i, j));
      if (At(saved.MaskGrid, i, j) != At(expected.MaskGrid, i, j))
        return ::testing::AssertionFailure() << "mask at " << i << "," << j << ": " << int(At(saved.MaskGrid, i, j))
                                             << " instead of " << int(At(expected.MaskGrid, i, j));
    }
  return ::testing::AssertionSuccess();
}

struct ReplayCase {
  const char* name;
  std::string script;
  std::function<void(Store&)> expected;  // applied to the prepared model
};

void RunCases(const std::vector<ReplayCase>& cases) {
  for (const ReplayCase& c : cases) {
    ReplayRun run = RunScript(c.name, c.script);
    Store expected = Prepared();
    c.expected(expected);
    EXPECT_TRUE(SameModel(run.saved, expected)) << c.name;
  }
}

// --- The cases ---------------------------------------------------------------------------------

TEST(SelectReplay, WandPicksOfEachTypeAndMode) {
  const Picked onModel = PickOn(50, 40);
  const std::string overModel = "move " + std::to_string(onModel.x) + " " + std::to_string(onModel.y) + "\npolls 2\n";
  RunCases({
      // Colour on the bitmap preview at cell (50, 50), Color and NORMAL chosen from the menus.
      {"color-normal", SelectionType(2) + SelectionType(1) + SelectionMode(1) + SelectionMode(0) + kWandTool + Click(586, 116),
       [](Store& s) { ColorPick(s, 50, 50, 50, "Normal"); }},
      // The sense slider at x = 20: sense 14 * 20 / 13, a square of half-size 6.
      {"vertex-add", Click(20, 109) + SelectionType(2) + SelectionMode(1) + kWandTool + Click(556, 86),
       [](Store& s) { Square(s, 14, 26, 14, 26, "ADD"); }},
      // A rubber band from cell (10, 10) to (30, 40).
      {"box-sub", SelectionType(0) + SelectionMode(2) + kWandTool + "move 546 76\npolls 2\ndown\npolls 1\nmove 566 106\npolls 2\nup\npolls 3\n",
       [](Store& s) { Square(s, 10, 30, 10, 40, "SUB"); }},
      // Held over the model for three passes: flipped three times.
      {"color-xor-on-model", SelectionMode(3) + kWandTool + overModel + "down\npolls 3\nup\npolls 2\n",
       [&](Store& s) {
         for (int n = 0; n < 3; ++n) ColorPick(s, onModel.i, onModel.j, 50, "XOR");
       }},
      {"vertex-normal-on-model", SelectionType(2) + kWandTool + overModel + "down\npolls 1\nup\npolls 2\n",
       [&](Store& s) { Square(s, onModel.i - 14, onModel.i + 14, onModel.j - 14, onModel.j + 14, "Normal"); }},
  });
}

TEST(SelectReplay, TheBandShowsWhileDraggingAndIsGoneAfter) {
  ReplayRun run = RunScript("band", SelectionType(0) + kWandTool + "move 546 76\npolls 2\ndown\npolls 1\nmove 566 106\npolls 2\n"
                      "shot band.png pointer\nup\npolls 3\nshot after.png\n");
  const IndexedImage band = Shot(run, "band.png"), after = Shot(run, "after.png");
  for (int x : {546, 556, 566}) {
    EXPECT_EQ(PixelOf(band, x, 76), 15) << x;
    EXPECT_NE(PixelOf(after, x, 76), 15) << x;
  }
  EXPECT_EQ(PixelOf(band, 546, 96), 15);
  EXPECT_EQ(PixelOf(after, 536 + 20, 173 + 20), 15) << "the mask preview shows the box";
}

TEST(SelectReplay, EachMaskButtonAndTheMaskRowsOfTheModeMenu) {
  RunCases({
      {"invert-mask", MaskButton(0),
       [](Store& s) {
         for (int8_t& m : s.MaskGrid) m = m == 1 ? 0 : 1;
       }},
      {"expand-mask", MaskButton(1),
       [](Store& s) {
         const Store copy = s;
         for (int i = 0; i <= 100; ++i)
           for (int j = 0; j <= 100; ++j) {
             if (At(copy.MaskGrid, i, j) != 1) continue;
             const bool up = i - 1 > 0, left = j - 1 > 0, down = i + 1 < 100, right = j + 1 < 100;
             if (up) At(s.MaskGrid, i - 1, j) = 1;
             if (left) At(s.MaskGrid, i, j - 1) = 1;
             if (up && left) At(s.MaskGrid, i - 1, j - 1) = 1;
             if (down) At(s.MaskGrid, i + 1, j) = 1;
             if (right) At(s.MaskGrid, i, j + 1) = 1;
             if (down && right) At(s.MaskGrid, i + 1, j + 1) = 1;
           }
       }},
      {"reduce-mask", MaskButton(2),
       [](Store& s) {
         const Store copy = s;
         auto sel = [&](int i, int j) { return i < 0 || j < 0 || At(copy.MaskGrid, i, j) == 1; };
         for (int i = 0; i < 100; ++i)
           for (int j = 0; j < 100; ++j)
             if (sel(i, j) && !(sel(i + 1, j) && sel(i, j + 1) && sel(i - 1, j) && sel(i, j - 1) && sel(i + 1, j + 1) &&
                                sel(i - 1, j - 1)))
               At(s.MaskGrid, i, j) = 0;
       }},
      {"reset-selected", MaskButton(3),
       [](Store& s) {
         for (int k = 0; k < kGridCells; ++k)
           if (s.MaskGrid[k] == 1) s.ModelGrid[k] = 0;
       }},
      {"invert-selected", MaskButton(4),
       [](Store& s) {
         for (int k = 0; k < kGridCells; ++k)
           if (s.MaskGrid[k] == 1) s.ModelGrid[k] = StoreByte(-s.ModelGrid[k]);
       }},
      {"select-all", SelectionMode(4), [](Store& s) { s.MaskGrid.fill(1); }},
      {"clear-mask", SelectionMode(6), [](Store& s) { s.MaskGrid.fill(0); }},
      {"rotate-mask", SelectionMode(5),
       [](Store& s) {
         const Store copy = s;
         for (int i = 0; i <= 100; ++i)
           for (int j = 0; j <= 100; ++j) At(s.MaskGrid, i, j) = At(copy.MaskGrid, j, 100 - i);
       }},
      // After XOR, "Select  All" leaves the mode at Normal: the next pick replaces the mask.
      {"select-all-then-normal", SelectionMode(3) + SelectionMode(4) + SelectionType(2) + kWandTool + Click(586, 116),
       [](Store& s) { Square(s, 36, 64, 36, 64, "Normal"); }},
  });
}

TEST(SelectReplay, CopyAndPasteWithEveryBlend) {
  const char* methods[] = {"Normal", "OR", "AND", "XOR", "Additive", "Subtract", "Sinus", "MIXTURE"};
  std::vector<ReplayCase> cases;
  for (int k = 0; k < 8; ++k) {
    const std::string method = methods[k];
    // Copied with the cut tool; released 10 rows down and 10 columns left; k = 180.
    cases.push_back({methods[k], kCutTool + Click(300, 200) + PasteMethod(k) + PasteGesture(352, 216, 300),
                     [method](Store& s) {
                       CopySelection(s);
                       Paste(s, method, 352, 216, 180);
                     }});
  }
  RunCases(cases);
}

// Reads the buffer out into the model: everything selected, heights 0, a Normal paste in
// place at strength 1:1.
const std::string kBufferIntoModel = SelectionMode(4) + MaskButton(3) + PasteMethod(0) + PasteGesture(320, 240, 384);
void BufferIntoModel(Store& s) {
  s.MaskGrid.fill(1);
  s.ModelGrid = s.BufferGrid;
}

TEST(SelectReplay, TheCopyMethodRows) {
  RunCases({
      // The selection copied, then the other cells negated and added by the mask preview.
      {"copy-add", CopyMethod(0) + kCutTool + Click(300, 200) + MaskButton(0) + MaskButton(4) + CopyMethod(1) +
                       kCopyByMaskPreview + kBufferIntoModel,
       [](Store& s) {
         for (int k = 0; k < kGridCells; ++k) s.BufferGrid[k] = s.MaskGrid[k] == 1 ? s.ModelGrid[k] : StoreByte(-s.ModelGrid[k]);
         BufferIntoModel(s);
       }},
      {"all-buffer", CopyMethod(2) + kBufferIntoModel,
       [](Store& s) {
         s.BufferGrid = s.ModelGrid;
         BufferIntoModel(s);
       }},
      {"rotate-mem", CopyMethod(2) + CopyMethod(3) + kBufferIntoModel,
       [](Store& s) {
         for (int i = 0; i <= 100; ++i)
           for (int j = 0; j <= 100; ++j) At(s.BufferGrid, i, j) = At(s.ModelGrid, j, 100 - i);
         BufferIntoModel(s);
       }},
      // An empty buffer added at 1:1 changes nothing.
      {"del-buffer", CopyMethod(2) + CopyMethod(4) + PasteMethod(4) + PasteGesture(320, 240, 384), [](Store&) {}},
  });
}

TEST(SelectReplay, UndoAfterAPasteGivesBackTheModel) {
  ReplayRun run = RunScript("undo", kCutTool + Click(300, 200) + PasteGesture(352, 216, 300, "paste") + "shot pasted.png\n" + kUndo);
  EXPECT_TRUE(SameModel(run.saved, Prepared()));
  // The preview of phase 1 marks selected cells in red where the buffer is empty.
  const IndexedImage place = Shot(run, "paste-place.png");
  int red = 0;
  for (int y = 1; y <= 453; ++y)
    for (int x = 105; x <= 529; ++x) red += PixelOf(place, x, y) == 4;
  EXPECT_GT(red, 100);
  // The bitmap preview showed the pasted model before the undo.
  Store pasted = Prepared();
  CopySelection(pasted);
  Paste(pasted, "Normal", 352, 216, 180);
  const IndexedImage shot = Shot(run, "pasted.png");
  for (int i = 0; i <= 100; i += 9)
    for (int j = 0; j <= 100; j += 7) {
      const int c = ColorOf(At(pasted.ModelGrid, i, j));
      EXPECT_EQ(PixelOf(shot, 536 + i, 66 + j), c > 14 ? 15 : std::max(c, 0)) << i << "," << j;
    }
}

}  // namespace
}  // namespace relivox
