// The effects' edge cases: wraps and clamps, effects that undo each other or do not, the seed
// digits and the random effects, the block effect, the buttonizer, the smoothing cycle, and
// the seed field.
#include "deform/effects.h"

#include <gtest/gtest.h>

#include <functional>

#include "deform/effect_fixture.h"
#include "support/scripted_backend.h"

namespace relivox {
namespace {

// The display mode is set before any effect runs, since ApplyEffect is also given the platform to
// draw on.
struct EffectsFixture : ::testing::Test {
  Platform p = MakeHeadlessPlatform();
  void SetUp() override { SetDisplayMode(p, kGraphicsMode); }
  void Run(Store& s, const char* name, int times = 1) {
    for (int k = 0; k < times; ++k) ApplyEffect(p, s, name);
  }
};

// A fully selected 100 x 100 model with varied heights.
Store FullVaried() {
  Store s = test::VariedStore();
  // Selects the whole grid, so a check can look at any cell without asking the mask first.
  s.MaskGrid.fill(1);
  return s;
}

TEST_F(EffectsFixture, ModelLevelEdgeCases) {
  // A null setup leaves the model as FullVaried made it. run receives the fixture because its
  // lambdas capture nothing, and check compares the store from after setup with the store from
  // after run.
  struct Case {
    const char* what;
    std::function<void(Store&)> setup;
    std::function<void(EffectsFixture&, Store&)> run;
    std::function<void(const Store& before, const Store& after)> check;
  };
  // Widened to int so that a failure prints a number and not a character.
  auto cell = [](const Store& s, int i, int j) { return int(At(s.ModelGrid, i, j)); };
  const Case cases[] = {
      {"add at 127 and sub at -128 stay",
       [](Store& s) {
         At(s.ModelGrid, 0, 0) = 127;
         At(s.ModelGrid, 0, 1) = -128;
       },
       [](EffectsFixture& f, Store& s) {
         f.Run(s, "add");
         At(s.ModelGrid, 0, 0) = -128;
         f.Run(s, "sub");
       },
       [&](const Store&, const Store& a) {
         EXPECT_EQ(cell(a, 0, 1), -128);  // add made -127, sub took it back
         EXPECT_EQ(cell(a, 0, 0), -128);
       }},
      {"rotate four times gives the model back", nullptr, [](EffectsFixture& f, Store& s) { f.Run(s, "rotate", 4); },
       [](const Store& b, const Store& a) { EXPECT_EQ(a.ModelGrid, b.ModelGrid); }},
      {"rotate once does not", nullptr, [](EffectsFixture& f, Store& s) { f.Run(s, "rotate"); },
       [](const Store& b, const Store& a) { EXPECT_NE(a.ModelGrid, b.ModelGrid); }},
      {"mirror twice gives the model back", nullptr, [](EffectsFixture& f, Store& s) { f.Run(s, "mirror", 2); },
       [](const Store& b, const Store& a) { EXPECT_EQ(a.ModelGrid, b.ModelGrid); }},
      {"zoom+ then zoom- does not",
       nullptr,
       [](EffectsFixture& f, Store& s) {
         // zoom+ fills row i from row i / 1.1, so the old rows past 91 are lost, and zoom- then
         // zeroes the rows and columns from 92 on. Neither step can bring those heights back.
         f.Run(s, "zoom+");
         f.Run(s, "zoom-");
       },
       [](const Store& b, const Store& a) { EXPECT_NE(a.ModelGrid, b.ModelGrid); }},
      {"zoom- zeroes rows and columns from 92 on; 91 still copies",
       nullptr,
       [](EffectsFixture& f, Store& s) { f.Run(s, "zoom-"); },
       [&](const Store& b, const Store& a) {
         for (int k = 0; k <= 100; ++k) {
           EXPECT_EQ(cell(a, 92, k), 0);
           EXPECT_EQ(cell(a, k, 100), 0);
         }
         // 91 * 1.1 = 100.1 rounds to 100, the last index that exists.
         EXPECT_EQ(cell(a, 91, 91), cell(b, 100, 100));
       }},
      {"negative right after start negates; -128 stays",
       [](Store& s) {
         // With a maximum of 0 the effect gives 0 - z. For -128 that is 128, which does not fit a
         // byte and wraps back to -128.
         s.HeightMax = 0;
         At(s.ModelGrid, 9, 9) = -128;
         At(s.ModelGrid, 9, 10) = 127;
       },
       [](EffectsFixture& f, Store& s) { f.Run(s, "negative"); },
       [&](const Store&, const Store& a) {
         EXPECT_EQ(cell(a, 9, 9), -128);
         EXPECT_EQ(cell(a, 9, 10), -127);
       }},
      {"reset with nothing selected changes nothing", [](Store& s) { s.MaskGrid.fill(0); },
       [](EffectsFixture& f, Store& s) { f.Run(s, "reset"); },
       [](const Store& b, const Store& a) { EXPECT_EQ(a.ModelGrid, b.ModelGrid); }},
      {"an unknown name changes no height but commits the base", nullptr,
       [](EffectsFixture& f, Store& s) { f.Run(s, "Rotate"); },
       [](const Store& b, const Store& a) {
         EXPECT_EQ(a.ModelGrid, b.ModelGrid);
         // The whole base can be compared because this model uses the full grid.
         EXPECT_EQ(a.BaseGrid, b.ModelGrid);
       }},
      {"conichole on a flat model raises the corners to 20", [](Store& s) { s.ModelGrid.fill(0); },
       [](EffectsFixture& f, Store& s) { f.Run(s, "conichole"); },
       [&](const Store&, const Store& a) {
         // In a corner both cosines have size 1 and add 10 each; at row and column 50 the angle is
         // 90 degrees and both terms round away.
         for (auto [i, j] : {std::pair{0, 0}, {0, 100}, {100, 0}, {100, 100}}) EXPECT_EQ(cell(a, i, j), 20) << i << "," << j;
         EXPECT_EQ(cell(a, 50, 50), 0);
       }},
      {"stored bytes wrap: contrast, softrip, zcurve",
       [](Store& s) {
         At(s.ModelGrid, 40, 40) = 127;   // contrast: R(11.27 + 127) = 138
         At(s.ModelGrid, 41, 41) = 127;   // softrip: R(sqrt(16129 + 57.98)) = 127
         At(s.ModelGrid, 90, 90) = -127;  // softrip: R(sqrt(16129 + 127.28)) = 128
         At(s.ModelGrid, 100, 100) = -128;  // softrip: R(sqrt(16384 + 141.42)) = 129
         At(s.ModelGrid, 0, 0) = 100;     // zcurve at the corner: 140
       },
       [](EffectsFixture& f, Store& s) {
         // Each effect needs the untouched heights, so two of them run on copies. check sees s
         // alone, which is why the copies are tested right here.
         Store c = s, r = s;
         f.Run(c, "contrast");
         f.Run(r, "softrip");
         f.Run(s, "zcurve");
         EXPECT_EQ(At(c.ModelGrid, 40, 40), -118);
         EXPECT_EQ(At(r.ModelGrid, 41, 41), 127);
         EXPECT_EQ(At(r.ModelGrid, 90, 90), -128);
         EXPECT_EQ(At(r.ModelGrid, 100, 100), -127);
       },
       [&](const Store&, const Store& a) { EXPECT_EQ(cell(a, 0, 0), -116); }},
      {"smooth nine times comes back to the start; the model is left", [](Store& s) { s.SmoothingGroup = 4; },
       [](EffectsFixture& f, Store& s) {
         // From 4 the group goes to 5; eight more steps pass 9, start again at 1 and end at 4.
         f.Run(s, "smooth");
         EXPECT_EQ(s.SmoothingGroup, 5);
         f.Run(s, "smooth", 8);
       },
       [](const Store& b, const Store& a) {
         EXPECT_EQ(a.SmoothingGroup, 4);
         EXPECT_EQ(a.ModelGrid, b.ModelGrid);
       }},
      {"FxSeed 0: randomz changes nothing", [](Store& s) { s.FxSeed = 0; },
       [](EffectsFixture& f, Store& s) { f.Run(s, "randomz"); },
       [](const Store& b, const Store& a) { EXPECT_EQ(a.ModelGrid, b.ModelGrid); }},
      {"FxSeed 0: randomxy is a fixed shrink", [](Store& s) { s.FxSeed = 0; },
       [](EffectsFixture& f, Store& s) { f.Run(s, "randomxy"); },
       [&](const Store& b, const Store& a) {
         // With seed 0 both digits are 0, so Random adds nothing and the factor 100 / (100 + 9) is
         // left: row 100 reads row 92, and no source leaves the grid.
         for (int i = 0; i <= 100; ++i)
           for (int j = 0; j <= 100; ++j)
             ASSERT_EQ(cell(a, i, j), At(b.ModelGrid, Round(i * (100.0 / 109)), Round(j * (100.0 / 109)))) << i << "," << j;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new store per case, so no case sees what another one changed.
    Store s = FullVaried();
    if (c.setup) c.setup(s);
    // Taken after setup, so that the checks compare against the prepared heights and not the
    // original ones.
    const Store before = s;
    c.run(*this, s);
    c.check(before, s);
  }
}

// The position is Round(index * 0.05), counted from 1, with halves going to the even number: row
// 30 is 1.5 and gives 2, row 50 is 2.5 and also gives 2, row 90 is 4.5 and gives 4. Position 0
// counts as 1. A minus sign and a position past the end both give the digit 0.
TEST(SeedDigits, PositionsFollowTheRowBandsAndTheSign) {
  struct Case {
    int16_t seed;
    int index;
    int digit;
  } cases[] = {
      {1254, 0, 1},   {1254, 29, 1}, {1254, 30, 2}, {1254, 50, 2},  {1254, 51, 5}, {1254, 69, 5},
      {1254, 70, 4},  {1254, 90, 4}, {1254, 91, 0}, {1254, 100, 0},  // position 5 is past the end
      {-5, 0, 0},     {-5, 29, 0},   {-5, 30, 5},   {-5, 50, 5},    {-5, 51, 0},   {0, 100, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SeedDigit(SeedText(c.seed), Round(c.index * (5.0 / 100))), c.digit) << c.seed << " row " << c.index;
  EXPECT_EQ(SeedText(-5), "-5");
  EXPECT_EQ(SeedDigit("1254", -3), 1) << "a position below 1 counts as 1";
}

TEST(RandomNumbers, ZeroForZeroAndInRangeOtherwise) {
  // Random advances the state it is given, and a fixed start makes the 200 draws the same on every
  // run.
  uint32_t state = 12345;
  // A range of 0 has no number to draw from; the random effects depend on getting 0 here wherever
  // a seed digit is 0.
  EXPECT_EQ(Random(state, 0), 0);
  bool seen[7] = {};
  for (int k = 0; k < 200; ++k) {
    int r = Random(state, 7);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 7);
    seen[r] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
  uint32_t a = 77, b = 77;
  EXPECT_EQ(Random(a, 90), Random(b, 90)) << "the same seed gives the same numbers";
  // The time counts as hundredths of a second since midnight: 12 hours are 4320000, one second is
  // 100, and 5 hundredths are added.
  EXPECT_EQ(ClockSeed({12, 0, 1, 5}), 4320105u);
}

// A clock that moves one hundredth of a second at every look, and counts the looks.
class TickingBackend final : public test::QuietBackend {
 public:
  int looks = 0;
  uint64_t Microseconds(Platform&) override {
    ++looks;
    return static_cast<uint64_t>(looks) * 60000;  // a bit more than one tick of 1/18.2 s
  }
};

TEST(RandomEffects, ReseedFromTheClockBeforeEveryCellTheyChange) {
  for (const char* name : {"randomz", "randomxy"}) {
    Platform p = MakeHeadlessPlatform();
    SetDisplayMode(p, kGraphicsMode);
    TickingBackend& clock = test::UseBackend<TickingBackend>(p);
    Store s = test::VariedStore();
    int selected = 0;
    // The effect should look at the clock once for each selected cell and not at all for the
    // others, so this count is also the expected number of looks.
    for (int k = 0; k < kGridCells; ++k) selected += s.MaskGrid[k] == 1;
    const HeightGrid before = s.ModelGrid;
    ApplyEffect(p, s, name);
    EXPECT_EQ(clock.looks, selected) << name;
    EXPECT_NE(s.ModelGrid, before) << name;
    for (int k = 0; k < kGridCells; ++k)
      if (s.MaskGrid[k] != 1) {
        // An assertion that stops the test, since one stray write is likely to come with thousands
        // more.
        ASSERT_EQ(s.ModelGrid[k], before[k]) << name << " changed an unselected cell";
      }
  }
}

// A clock that moves by `step` microseconds at every look.
class SteppingBackend final : public test::QuietBackend {
 public:
  uint64_t step = 0, now = 0;
  // The time moves before it is returned, so the first look shows step and not 0. Two backends
  // with the same step agree for as long as both are looked at equally often.
  uint64_t Microseconds(Platform&) override { return now += step; }
};

// Every selected cell of the two random effects against their formulas, seeded from the time
// of day the clock shows at that cell's look: a clock that ticks at nearly every look, and
// one that ticks every eleventh or twelfth.
TEST(RandomEffects, EveryCellFollowsItsFormulaWithTheTimeOfItsOwnLook) {
  for (uint64_t step : {60000u, 5000u}) {
    for (const char* name : {"randomz", "randomxy"}) {
      // The second platform replays the effect's clock. This works because the loop below visits
      // the selected cells row by row, as the effect does, and looks once at each.
      Platform p = MakeHeadlessPlatform(), clock = MakeHeadlessPlatform();
      SetDisplayMode(p, kGraphicsMode);
      test::UseBackend<SteppingBackend>(p).step = step;
      test::UseBackend<SteppingBackend>(clock).step = step;
      Store s = test::VariedStore(60, 37);
      // Four different digits without a 0, so that mixing up the row digit and the column digit
      // changes the result.
      s.FxSeed = 4719;
      const HeightGrid before = s.ModelGrid;
      ApplyEffect(p, s, name);
      // Doubles, because ry / (ry + 9) would be 0 in integers.
      const double rx = 60, ry = 37;
      for (int i = 0; i <= 60; ++i)
        for (int j = 0; j <= 37; ++j) {
          // Has to come before the look at the clock: a look spent on an unselected cell would
          // shift the seed of every later one.
          if (At(s.MaskGrid, i, j) != 1) continue;
          uint32_t state = ClockSeed(GetTimeOfDay(clock));
          // The text is spread over the area in use and not over 100 cells: row 12 is position 1
          // with digit 4, row 24 is position 2 with digit 7, and row 60 is position 5, past the
          // end, with digit 0.
          const int dr = SeedDigit("4719", Round(i * (5.0 / 60))), dc = SeedDigit("4719", Round(j * (5.0 / 37)));
          int8_t expected;
          if (std::string_view(name) == "randomz") {
            // The column's number is drawn before the row's, and swapping the draws changes both.
            // Separate initialisers keep that order; two calls inside one sum could be evaluated
            // either way. A digit of 7 gives 0 to 69.
            const int a = Random(state, 10 * dc), b = Random(state, 10 * dr);
            // The sum may pass 127 and wraps: 100 + 60 is stored as -96.
            expected = StoreByte(At(before, i, j) + b + a);
          } else {
            // Here the digit itself is the range, so the source moves by at most digit - 1 cells,
            // and again the column is drawn first.
            const int a = Random(state, dc);
            const long long col = Round((j + a) * (ry / (ry + 9)));
            const int b = Random(state, dr);
            const long long row = Round((i + b) * (rx / (rx + 9)));
            const long long flat = ((101 * row + col) % kGridCells + kGridCells) % kGridCells;
            // The source is the committed model: the live one over the area in use.
            const int srcI = static_cast<int>(flat / 101), srcJ = static_cast<int>(flat % 101);
            // The base outside the area is not touched by the commit, so it can be read after the
            // run.
            expected = srcI <= 60 && srcJ <= 37 ? At(before, srcI, srcJ) : s.BaseGrid[flat];
          }
          // Stops at the first difference, because one look too many or too few would also spoil
          // the cells after it.
          ASSERT_EQ(At(s.ModelGrid, i, j), expected) << name << " step " << step << " at " << i << "," << j;
        }
    }
  }
}

TEST(RandomEffects, UnderAStillClockTheAmountsFollowTheDigitBands) {
  // A flat model under a clock that does not move: every cell of one (row digit, column
  // digit) band gets the same amount, at most 10 dr - 1 + 10 dc - 1.
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  Store s = MakeStore();
  ApplyEffect(p, s, "randomz");
  // Uses the seed a new store starts with, over 100 rows: digit 1 up to row 29, 2 up to 50, 5 up
  // to 69, 4 up to 90, then 0.
  auto digit = [](int k) { return SeedDigit("1254", Round(k * 0.05)); };
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) {
      int v = At(s.ModelGrid, i, j);
      // A digit of 0 adds nothing, hence the lower limit of 0. The largest sum is 49 + 49 = 98,
      // which fits a byte, so wrapping cannot hide a wrong amount.
      int most = std::max(0, 10 * digit(i) - 1) + std::max(0, 10 * digit(j) - 1);
      ASSERT_GE(v, 0);
      ASSERT_LE(v, most) << i << "," << j;
      // Comparing each row with the one above it is enough to tie a whole band together.
      if (i > 0 && digit(i) == digit(i - 1)) {
        ASSERT_EQ(v, At(s.ModelGrid, i - 1, j)) << i << "," << j;
      }
    }
}

// The block effect as the test reads it: blocks of n + 1 cells, the parts past the area in
// use left out.
HeightGrid Blocks(const Store& s, int n) {
  // Starts as a copy, so that cells of unselected blocks keep their heights.
  HeightGrid out = s.ModelGrid;
  // The last block may start on the area's edge: with 100 and n = 7 the block indices run to 14,
  // which starts at row 98.
  for (int bi = 0; bi <= s.ResolutionX / n; ++bi)
    for (int bj = 0; bj <= s.ResolutionY / n; ++bj) {
      // The mask is asked at the block's number and not at the cells it covers: with n = 2, block
      // (3, 2) covers rows 6 to 8 and columns 4 to 6 but depends on mask cell (3, 2).
      if (At(s.MaskGrid, bi, bj) != 1) continue;
      for (int di = 0; di <= n; ++di)
        for (int dj = 0; dj <= n; ++dj) {
          int r = bi * n + di, c = bj * n + dj;
          // Checked per cell, because a block can start inside the area and end past it: rows 98
          // to 105 with n = 7.
          if (r > s.ResolutionX || c > s.ResolutionY) continue;
          // The height comes from s and not from out. Neighbouring blocks share an edge, and the
          // later block wins it, so a source read from out might already be overwritten.
          At(out, r, c) = At(s.ModelGrid, bi * n, bj * n);
        }
    }
  return out;
}

TEST_F(EffectsFixture, PixelateGrowsItsBlocksAndStaysInsideTheAreaInUse) {
  Store s = FullVaried();
  const HeightGrid original = s.ModelGrid, buffer = s.BufferGrid;
  Pixelate(p, s);
  EXPECT_EQ(s.PixelSize, 1);
  // The blocks are 2 x 2 but start one cell apart, so the last block to write a cell is the one
  // that starts there, and it writes the cell's own height.
  EXPECT_EQ(s.ModelGrid, original) << "n = 1 on a full selection leaves the model";
  Pixelate(p, s);
  EXPECT_EQ(s.PixelSize, 2);
  // A new model can serve as the source because the first use changed nothing.
  EXPECT_EQ(s.ModelGrid, Blocks(FullVaried(), 2));
  EXPECT_EQ(At(s.ModelGrid, 1, 1), At(original, 0, 0));
  EXPECT_EQ(At(s.ModelGrid, 2, 3), At(original, 2, 2));
  EXPECT_EQ(s.BufferGrid, buffer) << "no write past the last row";

  struct Case {
    int rx, ry, pixelSize;  // the size before the use
  } cases[] = {{100, 100, 6}, {60, 37, 2}, {100, 100, 99}, {37, 100, 100}, {1, 1, 0}};
  for (const Case& c : cases) {
    Store t = test::VariedStore(c.rx, c.ry);  // partial selection: the mask at the block's index decides
    t.PixelSize = static_cast<int16_t>(c.pixelSize);
    // The size grows by one up to 100, and the use after that starts again at 2, not at 1.
    const int n = c.pixelSize >= 100 ? 2 : c.pixelSize + 1;
    // Worked out before the call, which changes t in place.
    const HeightGrid expected = Blocks(t, n), tBuffer = t.BufferGrid;
    Pixelate(p, t);
    EXPECT_EQ(t.PixelSize, n);
    EXPECT_EQ(t.ModelGrid, expected) << c.rx << "x" << c.ry << " n " << n;
    EXPECT_EQ(t.BufferGrid, tBuffer);
  }
}

TEST_F(EffectsFixture, ButtonizerScalesEverySixthCellAndStepsItsPhase) {
  // Nothing selected in rows and columns 0..16: nothing changes, whatever else is selected.
  Store none = FullVaried();
  // With a scale of 6, index 16 lands on 96 and index 17 on 102. Clearing these rows and columns
  // leaves only selected cells whose target is off the grid.
  for (int i = 0; i <= 16; ++i)
    for (int j = 0; j <= 100; ++j) At(none.MaskGrid, i, j) = At(none.MaskGrid, j, i) = 0;
  const HeightGrid noneBefore = none.ModelGrid;
  Run(none, "buttonizer");
  EXPECT_EQ(none.ModelGrid, noneBefore);
  // The cleared rows and columns overlap in a 17 x 17 corner that is subtracted twice, so it is
  // added back; 84 * 84 = 7056 cells remain.
  const int steps = 101 * 101 - 2 * 17 * 101 + 17 * 17;  // the selected cells
  // The phase runs from 1 to 11 and moves on even when the target is off the grid: 7055 % 11 + 1 =
  // 5.
  EXPECT_EQ(none.ButtonizerPhase, (steps - 1) % 11 + 1) << "every selected cell steps the phase";

  // Cell (1, 1) alone, at 6.0 and at the fifth scale, held just below 1.5.
  struct Case {
    double scale;
    int phaseBefore;
    int r, c;
  } cases[] = {{6.0, 0, 6, 6}, {6.0, 11, 6, 6}, {Real(1.4999999999945), 3, 1, 1}};
  // The target index is the rounded product, so 6.0 * 1 gives cell (6, 6) while a scale just below
  // 1.5 gives (1, 1). A phase of 11 is followed by 1.
  for (const Case& k : cases) {
    Store s = FullVaried();
    s.MaskGrid.fill(0);
    At(s.MaskGrid, 1, 1) = 1;
    s.ButtonizerScale = k.scale;
    s.ButtonizerPhase = static_cast<int16_t>(k.phaseBefore);
    const HeightGrid before = s.ModelGrid;
    Run(s, "buttonizer");
    const int phase = k.phaseBefore >= 11 ? 1 : k.phaseBefore + 1;
    EXPECT_EQ(s.ButtonizerPhase, phase);
    HeightGrid expected = before;
    // The height is taken from the target cell, not from the selected one. Phase 1 is 18 degrees
    // and leaves about 0.69 of it, while phase 5 is 90 degrees and flattens it to 0.
    At(expected, k.r, k.c) = StoreByte(Round(At(before, k.r, k.c) * (1 - std::sin(phase * 18 / 57.295))));
    EXPECT_EQ(s.ModelGrid, expected) << k.scale << " phase " << phase;
  }
}

TEST_F(EffectsFixture, TheSmallestResolutionsRunEveryEffectInsideTheGrid) {
  // The full-size model supplies the heights expected outside the smaller areas, so VariedStore
  // must fill those cells alike for every size.
  const HeightGrid outside = test::VariedStore().ModelGrid;
  for (auto [rx, ry] : {std::pair{1, 1}, std::pair{1, 100}, std::pair{100, 1}, std::pair{2, 100}}) {
    for (const Effect& e : Effects()) {
      // Each effect gets a new store; otherwise one effect's changes would be blamed on the next.
      Store s = test::VariedStore(rx, ry);
      const HeightGrid buffer = s.BufferGrid, undo = s.UndoGrid;
      ApplyEffect(p, s, e.name);
      EXPECT_EQ(s.BufferGrid, buffer);
      // Effects leave the undo snapshot alone; taking it belongs to the effect button.
      EXPECT_EQ(s.UndoGrid, undo);
      for (int i = 0; i <= 100; ++i)
        for (int j = 0; j <= 100; ++j)
          // The buttonizer's scaled cells may lie past the area in use; all others stay inside.
          if ((i > rx || j > ry) && e.group != EffectGroup::Buttonizer) {
            ASSERT_EQ(At(s.ModelGrid, i, j), At(outside, i, j)) << e.name;
          }
    }
    // The progress bar never leaves its area, also where the products outgrow its total.
    for (int x = 345; x < 640; ++x) ASSERT_NE(GetPixel(p, x, 465), 10) << rx << "x" << ry << " at x " << x;
  }
}

// Leading spaces are accepted and trailing ones are not, and a sign may stand before the $. Larger
// numbers lose their upper bits: 99999 - 131072 = -31073, and $ffff is -1. Text without a digit
// gives no seed.
TEST(SeedField, ParsesSignsAndHexadecimalAndKeepsTheLow16Bits) {
  struct Case {
    const char* text;
    std::optional<int16_t> seed;
  } cases[] = {
      {"1254", 1254},  {"  -5", -5},    {"+7", 7},        {"$1F", 31},     {"$ffff", -1}, {"-$10", -16},
      {"99999", -31073}, {"32768", -32768}, {"0", 0},
      {"", std::nullopt}, {"   ", std::nullopt}, {"12a", std::nullopt}, {"1 ", std::nullopt}, {"-", std::nullopt},
      {"$", std::nullopt}, {"$G", std::nullopt}, {"\x1b", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSeed(c.text), c.seed) << '"' << c.text << '"';
}

// An empty entry counts as invalid too, so pressing Enter at once beeps and keeps 1254.
TEST(SeedField, AnInvalidEntryBeepsAndShowsTheOldSeedAgain) {
  struct Case {
    const char* keys;
    int16_t seed;
    int beeps;
  } cases[] = {{"$7F\r", 127, 0}, {"-12\r", -12, 0}, {"4x\r", 1254, 1}, {"\r", 1254, 1}};
  for (const Case& c : cases) {
    Platform p = MakeHeadlessPlatform();
    SetDisplayMode(p, kGraphicsMode);
    test::ScriptedBackend& input = test::UseScriptedBackend(p);
    // The keys are queued before the field opens, as it reads them until the closing return.
    input.Type(c.keys);
    Store s = MakeStore();
    SeedFieldAction(p, s);
    EXPECT_EQ(s.FxSeed, c.seed) << c.keys;
    EXPECT_EQ(input.beeps(), c.beeps) << c.keys;
    // An accepted entry shows its own number, so the comparison with "1254" is for the rejected
    // ones.
    if (c.beeps == 0) continue;
    // The seed box shows "1254" again in colour 0 on white, like the panel draws it.
    Platform q = MakeHeadlessPlatform();
    SetDisplayMode(q, kGraphicsMode);
    // The box is filled before the text is drawn, so leftovers of the typed characters on the
    // tested screen would differ from this reference.
    SetFillColor(q, 15);
    Bar(q, 5, 381, 70, 390);
    SetColor(q, 0);
    OutTextXY(q, 10, 383, "1254");
    for (int y = 381; y <= 390; ++y)
      for (int x = 5; x <= 70; ++x) ASSERT_EQ(GetPixel(p, x, y), GetPixel(q, x, y)) << c.keys << " at " << x << "," << y;
  }
}

}  // namespace
}  // namespace relivox
