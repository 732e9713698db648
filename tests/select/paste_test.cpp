// The copy buffer: copying, the buffer commands, the eight blends, the phase-2 recompute and
// the whole paste gesture driven by scripted mouse states.
#include "select/paste.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "select/copy.h"
#include "support/scripted_backend.h"

namespace relivox {
namespace {

// Heights that differ from cell to cell and cover negative values.
int8_t Pattern(int i, int j) { return StoreByte((i * 37 + j * 11) % 251 - 125); }
Store PatternStore() {
  Store s = MakeStore();
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) At(s.ModelGrid, i, j) = Pattern(i, j);
  return s;
}

TEST(Blends, EachBlendOnItsEdgeCases) {
  const struct {
    const char* method;
    int s, k, base, bi, bj;
    int expected;
  } cases[] = {
      {"Normal", 127, 96, 5, 0, 0, 127},    // 1:1 at k = 96
      {"Normal", 0, 96, 5, 0, 0, 5},        // an empty buffer cell is not pasted
      {"Normal", 50, 1, 5, 0, 0, 1},        // k = 1: R(s / 96)
      {"Normal", -50, 1, 5, 0, 0, -1},
      {"Normal", 48, 1, 5, 0, 0, 0},        // 0.5 rounds to even
      {"Normal", 127, 300, 5, 0, 0, -30},   // p wraps to -27436; R(-285.8) = -286
      {"MIXTURE", 1, 96, 5, 0, 0, 5},
      {"MIXTURE", -5, 96, 5, 0, 0, 5},
      {"MIXTURE", 2, 96, 5, 0, 0, 2},
      {"Additive", 50, 96, 100, 0, 0, -106},  // 150 wraps
      {"Additive", 127, 1, -3, 0, 0, -2},
      {"Subtract", 50, 96, -100, 0, 0, 106},
      {"OR", 5, 96, 48, 0, 0, 53},
      {"OR", -1, 96, 48, 0, 0, -1},
      {"AND", 5, 96, 12, 0, 0, 4},
      {"AND", -1, 96, 48, 0, 0, 48},
      {"XOR", 5, 96, 12, 0, 0, 9},
      {"XOR", -1, 96, 48, 0, 0, -49},
      {"Sinus", 100, 24, 3, 50, 50, 103},   // 1:1 at k = 24 in the buffer's middle
      {"Sinus", 100, 24, 3, 0, 50, 3},      // nothing at the buffer's edge rows
      {"Sinus", 127, 480, 0, 50, 50, -20},  // 2540 without a 16-bit step, stored as -20
  };
  for (const auto& c : cases) {
    const BlendFn blend = FindBlend(c.method);
    ASSERT_NE(blend, nullptr) << c.method;
    BlendInput in;
    in.s = c.s;
    in.p = static_cast<int16_t>(c.s * c.k);
    in.k = c.k;
    in.base = c.base;
    in.bi = c.bi;
    in.bj = c.bj;
    EXPECT_EQ(blend(in), c.expected) << c.method << " s=" << c.s << " k=" << c.k << " base=" << c.base;
  }
  EXPECT_EQ(FindBlend("Sinus Curve"), nullptr);
}

// A store with a patterned buffer, a flat committed model of 7 and everything selected.
Store PasteStore() {
  Store s = PatternStore();
  s.BufferGrid = s.ModelGrid;
  At(s.BufferGrid, 3, 3) = 0;
  s.ModelGrid.fill(7);
  CommitBase(s);
  return s;
}

TEST(PasteRecompute, PlacesTheBufferByTheReleasePoint) {
  const struct {
    const char* name;
    int px, py;
    int (*bi)(int i);  // the buffer row model row i takes
    int (*bj)(int j);
  } cases[] = {
      {"in place at the centre", 320, 240, [](int i) { return i; }, [](int j) { return j; }},
      // x = 480: 50 rows down; model rows 0..50 take buffer row 0.
      {"x = 480", 480, 240, [](int i) { return std::max(i - 50, 0); }, [](int j) { return j; }},
      // y = 0 moves 100 columns up: every model column reads the last buffer column.
      {"y = 0", 320, 0, [](int i) { return i; }, [](int) { return 100; }},
      {"x = 160, y = 360", 160, 360, [](int i) { return std::min(i + 50, 100); }, [](int j) { return std::max(j - 50, 0); }},
  };
  for (const auto& c : cases) {
    Store s = PasteStore();
    PasteRecompute(s, c.px, c.py, 96);
    for (int i = 0; i <= 100; ++i)
      for (int j = 0; j <= 100; ++j) {
        const int v = At(s.BufferGrid, c.bi(i), c.bj(j));
        ASSERT_EQ(At(s.ModelGrid, i, j), v != 0 ? v : 7) << c.name << " at " << i << "," << j;
      }
  }
}

// The sine blend in every cell, with the test's own sines: the half waves over the buffer's
// rows and columns as the release point shifts them.
TEST(PasteRecompute, SinusFollowsTheHalfWavesOfTheBufferCell) {
  for (int k : {24, 96, 301}) {
    Store s = PasteStore();
    s.PasteMethod = "Sinus";
    PasteRecompute(s, 250, 300, k);
    const double shiftI = (250 - 320) * (100 / 320.0), shiftJ = (300 - 240) * (100 / 240.0);
    for (int i = 0; i <= 100; ++i)
      for (int j = 0; j <= 100; ++j) {
        const long long bi = std::clamp<long long>(Round(i - shiftI), 0, 100);
        const long long bj = std::clamp<long long>(Round(j - shiftJ), 0, 100);
        const int b = At(s.BufferGrid, static_cast<int>(bi), static_cast<int>(bj));
        const double rows = std::sin(bi * 1.8 / 57.295), columns = std::sin(bj * 1.8 / 57.295);
        ASSERT_EQ(At(s.ModelGrid, i, j), StoreByte(Round(b * rows * columns * k * (1 / 24.0)) + 7))
            << k << " at " << i << "," << j;
      }
  }
}

TEST(PasteRecompute, OnlySelectedCellsAndAWeakStrengthAtTheBottom) {
  Store s = PasteStore();
  At(s.MaskGrid, 10, 10) = 0;
  At(s.ModelGrid, 10, 10) = 99;  // left as it is, though it differs from the base
  s.PasteMethod = "Normal";
  PasteRecompute(s, 320, 240, 1);
  EXPECT_EQ(At(s.ModelGrid, 10, 10), 99);
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j)
      if (At(s.MaskGrid, i, j) == 1 && At(s.BufferGrid, i, j) != 0) {
        ASSERT_LE(std::abs(At(s.ModelGrid, i, j)), 1);
      }

  s.PasteMethod = "Additive";
  PasteRecompute(s, 320, 240, 1);
  for (int k = 0; k < kGridCells; ++k)
    if (s.MaskGrid[k] == 1) {
      ASSERT_LE(std::abs(s.ModelGrid[k] - 7), 1);
    }

  // The product wraps in the recompute too: s = 127 at k = 300 (y = 180) gives -30.
  Store wrapped = PasteStore();
  wrapped.BufferGrid.fill(127);
  PasteRecompute(wrapped, 320, 240, 300);
  EXPECT_EQ(At(wrapped.ModelGrid, 50, 50), -30);

  // Every recompute starts from the base: a strong one followed by a weak one equals the
  // weak one alone.
  Store once = PasteStore();
  once.PasteMethod = s.PasteMethod;
  PasteRecompute(once, 320, 240, 1);
  Store twice = PasteStore();
  twice.PasteMethod = s.PasteMethod;
  PasteRecompute(twice, 320, 240, 400);
  PasteRecompute(twice, 320, 240, 1);
  EXPECT_EQ(twice.ModelGrid, once.ModelGrid);
}

// The recompute's walks (a table of scaled bytes by buffer value, the half waves taken once
// a row and once a column) against the plain blend of each selected cell: every method at
// strengths where the product wraps or rounds on a tie, from release points that shift the
// buffer every way, over a buffer that holds every value and a mask with holes.
TEST(PasteRecompute, EveryMethodGivesEachCellItsPlainBlend) {
  Store start = MakeStore();
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) {
      At(start.BufferGrid, i, j) = StoreByte(i * kGridSide + j);  // every byte, 0 included
      At(start.ModelGrid, i, j) = Pattern(i, j);
      At(start.MaskGrid, i, j) = (i * 7 + j * 3) % 5 != 0;
    }
  CommitBase(start);
  const char* methods[] = {"Normal", "OR", "AND", "XOR", "Additive", "Subtract", "Sinus", "MIXTURE"};
  const int points[][2] = {{320, 240}, {352, 216}, {0, 479}, {639, 0}, {161, 333}};
  for (const char* method : methods) {
    const BlendFn blend = FindBlend(method);
    for (int k : {1, 48, 96, 180, 258, 301, 480})
      for (const auto& [px, py] : points) {
        Store s = start;
        s.PasteMethod = method;
        PasteRecompute(s, px, py, k);
        const double shiftI = (px - 320) * (100 / 320.0), shiftJ = (py - 240) * (100 / 240.0);
        for (int i = 0; i <= 100; ++i)
          for (int j = 0; j <= 100; ++j) {
            int expected = At(start.ModelGrid, i, j);
            if (At(s.MaskGrid, i, j) == 1) {
              BlendInput c;
              c.bi = static_cast<int>(std::clamp<long long>(Round(i - shiftI), 0, 100));
              c.bj = static_cast<int>(std::clamp<long long>(Round(j - shiftJ), 0, 100));
              c.s = At(s.BufferGrid, c.bi, c.bj);
              c.p = static_cast<int16_t>(c.s * k);
              c.k = k;
              c.base = At(s.BaseGrid, i, j);
              expected = blend(c);
            }
            ASSERT_EQ(At(s.ModelGrid, i, j), expected)
                << method << " k=" << k << " from " << px << "," << py << " at " << i << "," << j;
          }
      }
  }
}

TEST(Copy, NormalEmptiesTheBufferFirstAndAddAccumulates) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  Store s = PatternStore();
  s.BufferGrid.fill(33);
  s.MaskGrid.fill(0);
  s.CopyMethod = "ADD";
  CopySelected(p, s);
  EXPECT_EQ(At(s.BufferGrid, 40, 40), 33) << "ADD with nothing selected leaves the buffer";
  s.CopyMethod = "Normal";
  CopySelected(p, s);
  for (int8_t v : s.BufferGrid) ASSERT_EQ(v, 0) << "Normal with nothing selected empties it";

  At(s.MaskGrid, 1, 1) = 1;
  CopySelected(p, s);
  s.MaskGrid.fill(0);
  At(s.MaskGrid, 2, 2) = 1;
  s.CopyMethod = "ADD";
  At(s.ModelGrid, 1, 1) = 0;  // the first copy keeps what it took
  CopySelected(p, s);
  EXPECT_EQ(At(s.BufferGrid, 1, 1), Pattern(1, 1));
  EXPECT_EQ(At(s.BufferGrid, 2, 2), Pattern(2, 2));
  EXPECT_EQ(At(s.BufferGrid, 3, 3), 0);
  EXPECT_EQ(GetPixel(p, 536 + 2, 280 + 2), ClampedHeightColor(s, Pattern(2, 2))) << "the buffer preview is redrawn";
}

TEST(BufferCommands, AllBufferAndRotateMem) {
  Store s = PatternStore();
  s.MaskGrid.fill(0);
  CopyAllToBuffer(s);
  EXPECT_EQ(s.BufferGrid, s.ModelGrid) << "unselected cells too";

  RotateBuffer(s);
  EXPECT_EQ(At(s.BufferGrid, 0, 0), Pattern(0, 100));
  EXPECT_EQ(At(s.BufferGrid, 30, 70), Pattern(70, 70));
  EXPECT_EQ(At(s.BufferGrid, 100, 5), Pattern(5, 0));
  for (int n = 0; n < 3; ++n) RotateBuffer(s);
  EXPECT_EQ(s.BufferGrid, s.ModelGrid) << "four turns give the buffer back";

  // 5 rows by 2 columns: rows 0..2 would read columns 4..2, which were not copied.
  Store narrow = PatternStore();
  narrow.ResolutionX = 4;
  narrow.ResolutionY = 1;
  CopyAllToBuffer(narrow);
  RotateBuffer(narrow);
  EXPECT_EQ(At(narrow.BufferGrid, 0, 0), 0);
  EXPECT_EQ(At(narrow.BufferGrid, 2, 1), 0);
  EXPECT_EQ(At(narrow.BufferGrid, 3, 0), Pattern(0, 1));
  EXPECT_EQ(At(narrow.BufferGrid, 4, 1), Pattern(1, 0));
  EXPECT_EQ(At(narrow.BufferGrid, 5, 0), 0) << "beyond the area in use the buffer was never filled";
}

struct Gesture {
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& input = test::UseScriptedBackend(p);
  Store s = PasteStore();
  ViewState v;
  UiState ui;
  Gesture() {
    SetDisplayMode(p, kGraphicsMode);
    SetView(v, 0.0, 45.0, s.Zoom);
    ComputeViewMatrix(v);
    ui.mouse.MouseX = 300;
    ui.mouse.MouseY = 200;
    ui.mouse.MouseButtons = 1;
  }
};

TEST(PasteGesture, ReleaseAtTheCentreThenStrengthOneToOneThenClick) {
  Gesture g;
  const HeightGrid before = g.s.ModelGrid;
  g.input.Hold(310, 220, 1);
  g.input.Hold(320, 240, 1);
  g.input.Hold(320, 240, 0);  // released at the centre
  g.input.Hold(0, 479, 0);    // phase 2 starts with the pointer at the bottom
  g.input.Hold(0, 384, 0, 3);
  g.input.Hold(0, 384, 1, 2);  // the click
  PasteFromBuffer(g.p, g.s, g.v, g.ui);
  for (int k = 0; k < kGridCells; ++k) ASSERT_EQ(g.s.ModelGrid[k], g.s.BufferGrid[k] != 0 ? g.s.BufferGrid[k] : 7) << k;
  EXPECT_EQ(g.s.UndoGrid, before) << "undo gives back the model from before the paste";
  EXPECT_EQ(g.s.LastMouseY, 384);
  EXPECT_EQ(g.ui.mouse.MouseButtons, 0) << "the click is waited out";
  EXPECT_TRUE(g.input.steps.empty());
}

TEST(PasteGesture, AWindowCloseEndsItWithTheModelAsBefore) {
  Gesture g;
  const HeightGrid before = g.s.ModelGrid;
  g.p.closeRequested = true;
  PasteFromBuffer(g.p, g.s, g.v, g.ui);
  EXPECT_EQ(g.s.ModelGrid, before);
}

}  // namespace
}  // namespace relivox
