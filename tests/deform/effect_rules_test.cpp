// Every deterministic effect over a varied model with a partial selection, compared cell by
// cell with the test's own evaluation of the effect's formula.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "deform/effect_fixture.h"
#include "deform/effects.h"

namespace relivox {
namespace {

// What a formula sees: the committed model (the live one over the area in use, whatever the
// base held before elsewhere), and the cell.
struct Ctx {
  // Held by reference, so a Ctx must not outlive the grid it was built on; ExpectFormula makes a
  // new one for each cell it evaluates.
  const HeightGrid& base;
  int i, j, z, rx, ry, heightMax;
  // Nothing wraps here, so the formula itself has to keep both indices within 0..100, as rx - i
  // does for an i of 0..rx.
  int B(long long r, long long c) const { return base[101 * r + c]; }
  // A source index outside the layer continues around it.
  int BA(long long r, long long c) const {
    // The position is flattened first, so a column past 100 carries into the next row: (3, 101) is
    // index 404, which is cell (4, 0). C++ gives a negative remainder for a negative index, hence
    // the added 10201 and the second remainder: (-1, 0) is -101, which becomes 10100, cell (100,
    // 0).
    long long k = ((101 * r + c) % 10201 + 10201) % 10201;
    return base[k];
  }
};
using Formula = std::function<std::optional<long long>(const Ctx&)>;
long long R(double x) { return Round(x); }
// Dividing degrees by this gives radians. It is cut a little short of 180 / pi, so a sharper
// constant could tip a product that lies close to a half to another source cell.
constexpr double D = 57.295;

struct Case {
  const char* name;
  Formula m;          // nothing: the cell keeps its height
  bool live = false;  // the sources are read from the live model instead
};

// A lambda that stores a value for every cell can return long long, which std::function converts
// to the optional. One that may skip a cell has to name the optional as its return type, because
// nullopt and a number do not deduce to one type.
const Case kCases[] = {
    {"reset", [](const Ctx&) { return 0LL; }},
    {"add", [](const Ctx& x) { return x.z < 127 ? x.z + 1LL : 127LL; }},
    {"sub", [](const Ctx& x) { return x.z > -128 ? x.z - 1LL : -128LL; }},
    {"negative", [](const Ctx& x) { return static_cast<long long>(x.heightMax - x.z); }},
    {"contrast", [](const Ctx& x) { return R(std::sqrt(std::abs(x.z)) + x.z); }},
    {"softrip", [](const Ctx& x) { return R(std::sqrt(x.z * x.z + std::sqrt(x.i * x.i + x.j * x.j))); }},
    {"molecule", [](const Ctx& x) { return R(x.z * std::sin(x.i * x.j / D) * std::sin(x.i * x.j / D)); }},
    {"conichole",
     [](const Ctx& x) {
       // The area spans 180 degrees in each direction, so the cosines are 1 in size at the edges
       // and about 0 in the middle: a corner rises by 20, the centre of a 100 x 100 area by
       // nothing.
       return R(x.z + std::abs(std::cos(x.i * (180.0 / x.rx) / D)) * 10 + std::abs(std::cos(x.j * (180.0 / x.ry) / D)) * 10);
     }},
    {"multiconic",
     [](const Ctx& x) {
       // 540 degrees make three humps across the area, zero at the edges. With rx = 60, row 10 is
       // at 90 degrees and adds the full 10.
       return R(x.z + std::abs(std::sin(x.i * (540.0 / x.rx) / D)) * 10 + std::abs(std::sin(x.j * (540.0 / x.ry) / D)) * 10);
     }},
    {"zcurve",
     [](const Ctx& x) {
       // The angle is 1.8 degrees per cell whatever the size of the area, so the factor falls from
       // 1 at row 0 to 0 at row 50 even when rx is 60.
       return R(x.z * 1.4 * (1 - std::sin(x.i / 10.0 * 18 / D)) * (1 - std::sin(x.j / 10.0 * 18 / D)));
     }},
    {"chaos", [](const Ctx& x) { return static_cast<long long>(std::abs(x.z - x.B(x.rx - x.i, x.ry - x.j))); }},
    {"contours", [](const Ctx& x) { return static_cast<long long>(std::abs(x.z - x.BA(x.i + 1, x.j + 1))); }},
    {"erosion",
     [](const Ctx& x) -> std::optional<long long> {
       // The comparison is signed, so level ground behaves differently on the two sides of zero:
       // 10 against 10 * 1.2 = 12 stays, while -10 against -12 is lowered to -14.
       if (x.z >= x.BA(x.i + 1, x.j + 1) * 1.2) return x.z - 4;
       return std::nullopt;
     }},
    {"distile", [](const Ctx& x) { return R((x.B(x.j, x.j) + x.B(x.i, x.i)) * 0.5); }},
    {"smooth", [](const Ctx&) { return std::optional<long long>{}; }},
    {"rotate", [](const Ctx& x) { return static_cast<long long>(x.B(x.j, x.rx - x.i)); }},
    {"mirror", [](const Ctx& x) { return static_cast<long long>(x.B(x.rx - x.i, x.j)); }},
    {"mirrorx", [](const Ctx& x) { return static_cast<long long>(x.BA(R(x.i * std::sin((180.0 / x.rx) * x.i / D)), x.j)); }},
    {"mirrory", [](const Ctx& x) { return static_cast<long long>(x.BA(x.i, R(x.j * std::sin((180.0 / x.ry) * x.j / D)))); }},
    {"zoom+", [](const Ctx& x) { return static_cast<long long>(x.BA(R(x.i / 1.1), R(x.j / 1.1))); }},
    {"zoom-",
     [](const Ctx& x) {
       // The limit is the grid's 100, not rx or ry, and it is tested before B reads. Row 91 gives
       // 100.1 and copies row 100, row 92 gives 101.2 and becomes 0; in a 60-row area, row 60
       // reads row 66, past the area.
       long long r = R(x.i * 1.1), c = R(x.j * 1.1);
       return r > 100 || c > 100 ? 0LL : x.B(r, c);
     }},
    {"water", [](const Ctx& x) { return static_cast<long long>(x.BA(R(std::sqrt(x.i * x.i + x.j * x.j) * (1 / std::sqrt(2.0))), x.j)); }},
    {"conicwater", [](const Ctx& x) { return static_cast<long long>(x.BA(R(std::sqrt(2 * x.i * x.j)), x.j)); }},
    {"Bulb",
     [](const Ctx& x) {
       return static_cast<long long>(
           x.BA(R(std::sqrt(x.i * x.i + x.j * x.j) * (1 / std::sqrt(2.0))), R(std::sqrt(x.i * x.j) * (1 / std::sqrt(2.0)))));
     }},
    {"radius",
     [](const Ctx& x) {
       // The cell's own height counts as a third coordinate. The distance can reach 191, at (100,
       // 100) with height -128, so the diagonal source needs the wrapping read.
       long long d = R(std::sqrt(x.i * x.i + x.j * x.j + x.z * x.z));
       return static_cast<long long>(x.BA(d, d));
     }},
    {"tiler",
     [](const Ctx& x) {
       return static_cast<long long>(
           x.BA(R(x.i * std::sin((180.0 / x.rx) * (x.i / D))), R(x.j * std::sin((180.0 / x.ry) * (x.j / D)))));
     }},
    {"tilerstrong",
     [](const Ctx& x) {
       // The 50 is the middle of the whole grid, not of the area. With ry = 37 the source columns
       // are 47 to 50, all past the area, so these cells show what the base held there before.
       return static_cast<long long>(x.BA(50 - R((x.i - x.rx / 2.0) * (x.i - x.rx / 2.0) * 0.01),
                                          50 - R((x.j - x.ry / 2.0) * (x.j - x.ry / 2.0) * 0.01)));
     }},
    {"distorsion",
     [](const Ctx& x) {
       // The casts keep the quotients fractional; as integers, x.j / x.rx would be 0 for every
       // column below rx.
       return static_cast<long long>(x.BA(R(x.i * (x.j / static_cast<double>(x.rx)) * std::sin((180.0 / x.rx) * (x.i / D))),
                                          R(x.j * (x.i / static_cast<double>(x.ry)) * std::sin((180.0 / x.ry) * (x.j / D)))));
     }},
    {"pinchdown",
     [](const Ctx& x) {
       // The shift is 0 at the edges and 7 in the middle, so in a 100 x 100 area cell (50, 50)
       // reads (43, 43). In a tiny area it leaves the grid: with ry = 2, column 1 asks for column
       // -6.
       return static_cast<long long>(
           x.BA(x.i - R(std::sin((180.0 / x.rx) * x.i / D) * 7), x.j - R(std::sin((180.0 / x.ry) * x.j / D) * 7)));
     }},
    // Read from the live model, whose source cells inside the area still hold their committed
    // values; past the area they hold the live model's.
    {"pinchup",
     [](const Ctx& x) {
       return static_cast<long long>(
           x.BA(x.i + R(std::sin((180.0 / x.rx) * x.i / D) * 7), x.j + R(std::sin((180.0 / x.ry) * x.j / D) * 7)));
     },
     true},
    {"wavesx", [](const Ctx& x) { return static_cast<long long>(x.BA(x.i, x.j + R(std::sin(x.i * (360.0 / x.rx) / D) * 6))); }},
    {"wavesy", [](const Ctx& x) { return static_cast<long long>(x.BA(x.i + R(std::sin(x.j * (360.0 / x.ry) / D) * 6), x.j)); }},
    {"multiwaves",
     [](const Ctx& x) -> std::optional<long long> {
       // As integers, rx / (rx + 30) would be 0; as doubles it is 100 / 130 for the full grid.
       double rx = x.rx, ry = x.ry;
       long long dr = R(rx / (rx + 30) * 0.3 * (ry - x.j) * std::cos(x.j / D * (360 / ry)));
       // A negative row alone keeps the height; a row past the end or a column on either side
       // still wraps. At 100 x 100, column 50 gives dr = -12, so rows 0 to 11 are kept there.
       if (x.i + dr < 0) return std::nullopt;
       long long dc = R(ry / (ry + 30) * 0.3 * (rx - x.i) * std::cos(x.i / D * (360 / rx)));
       return x.BA(x.i + dr, x.j + dc);
     }},
    {"mondrian", [](const Ctx& x) { return static_cast<long long>(x.BA(R(x.i + std::sin(x.i) * 4), R(x.j + std::sin(x.j) * 4))); }},
    {"chaotic",
     [](const Ctx& x) -> std::optional<long long> {
       // Without this, a height of 0 would take its value from cell (0, 0).
       if (x.z == 0) return std::nullopt;
       // The height scales the position: 127 reads the cell itself, and -127 at (1, 1) asks for
       // (-1, -1), which wraps to (99, 100).
       return x.BA(R(x.z * x.i * (1 / 127.0)), R(x.z * x.j * (1 / 127.0)));
     }},
    {"zoomirr",
     [](const Ctx& x) -> std::optional<long long> {
       // The next step divides by the height.
       if (x.z == 0) return std::nullopt;
       long long r = x.i + R(0.1 * x.i * x.i * (1.0 / x.z)), c = x.j + R(0.1 * x.j * x.j * (1.0 / x.z));
       // Sources past the high end of the area become 0, while negative ones wrap. Row 50 with
       // height 25 moves by 10 to row 60; with height -1 it moves by -250 to row -200.
       return r > x.rx || c > x.ry ? 0LL : x.BA(r, c);
     }},
};

// Runs one effect on the fixture and compares every cell of the grid.
void ExpectFormula(const Case& c, int rx, int ry) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  Store s = test::VariedStore(rx, ry);
  const HeightGrid before = s.ModelGrid;
  const HeightGrid buffer = s.BufferGrid;
  HeightGrid base = s.BaseGrid;
  // Mirrors the commit that comes before an effect: the area in use is overlaid with the live
  // heights and the rest of the base stays, so formulas that read past the area see the older
  // values.
  for (int i = 0; i <= rx; ++i)
    for (int j = 0; j <= ry; ++j) At(base, i, j) = At(before, i, j);
  ApplyEffect(p, s, c.name);
  int wrong = 0;
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) {
      // Stands for cells outside the area, unselected cells and cells whose formula returns
      // nothing.
      int8_t expected = At(before, i, j);
      if (i <= rx && j <= ry && At(s.MaskGrid, i, j) == 1) {
        Ctx x{c.live ? before : base, i, j, At(before, i, j), rx, ry, s.HeightMax};
        // Formulas return the full number and the wrap to a byte is applied here, so a result of
        // 138 is expected as -118.
        if (std::optional<long long> m = c.m(x)) expected = StoreByte(*m);
      }
      // Every mismatch is counted, but the first three alone are reported one by one; the order of
      // the two conditions matters for the count.
      if (At(s.ModelGrid, i, j) != expected && ++wrong <= 3)
        ADD_FAILURE() << c.name << " at " << rx << "x" << ry << ": cell " << i << "," << j << " is "
                      << int(At(s.ModelGrid, i, j)) << ", formula gives " << int(expected);
    }
  EXPECT_EQ(wrong, 0) << c.name << " at " << rx << "x" << ry;
  EXPECT_EQ(s.BufferGrid, buffer) << c.name;
}

TEST(EffectRules, EveryDeterministicEffectFollowsItsFormula) {
  // The full grid, an uneven smaller one (odd halves, sources past the area in use), and the
  // smallest, where most sources leave the grid.
  for (const Case& c : kCases)
    for (auto [rx, ry] : {std::pair{100, 100}, std::pair{60, 37}, std::pair{1, 2}}) ExpectFormula(c, rx, ry);
}

// Checks the table in both directions. Of two entries with one name, FindEffect could return the
// address of just one, and a case whose name is not in the table would leave covered short of the
// number of cases.
TEST(EffectRules, TheTableHoldsEachEffectOnceAndTheFormulasCoverAllButTheRandomOnes) {
  int covered = 0;
  for (const Effect& e : Effects()) {
    EXPECT_EQ(FindEffect(e.name), &e) << e.name;
    bool inCases = false;
    for (const Case& c : kCases) inCases |= e.name == c.name;
    EXPECT_TRUE(inCases || e.random || e.group == EffectGroup::Buttonizer) << e.name;
    covered += inCases;
  }
  EXPECT_EQ(covered, static_cast<int>(std::size(kCases)));
  EXPECT_EQ(FindEffect("bulb"), nullptr) << "names are compared with their case";
}

}  // namespace
}  // namespace relivox
