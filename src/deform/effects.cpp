// The one-shot effects. Every rule is a small function of the committed model and the cell;
// the frame that walks the grid, tests the mask, draws the progress bar and stores the bytes
// is written once below.
#include "deform/effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "deform/source.h"
#include "model/numbers.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

namespace relivox {

namespace {

using Out = std::optional<CellWrite>;
constexpr double kDeg = kDegreesPerRadian;
const double kInvSqrt2 = 1.0 / std::sqrt(2.0);

Out Here(const EffectCell& c, long long value) { return CellWrite{CellIndex(c.i, c.j), value}; }
int Base(const Store& s, long long r, long long c) { return At(s.BaseGrid, static_cast<int>(r), static_cast<int>(c)); }
// The live model through the same flat index as BaseAt.
int ModelAt(const Store& s, long long row, long long column) {
  return s.ModelGrid[WrapFlatIndex(kGridSide * row + column)];
}
double RX(const Store& s) { return s.ResolutionX; }
double RY(const Store& s) { return s.ResolutionY; }

// sin(k / kDeg) for the product k = i * j of a row and a column of the grid, from a table
// that the same call builds once: the value depends on nothing else.
double ProductSine(int k) {
  constexpr int kProducts = (kGridSide - 1) * (kGridSide - 1) + 1;
  static const std::array<double, kProducts> table = [] {
    std::array<double, kProducts> t{};
    for (int n = 0; n < kProducts; ++n) {
      const int index = RunTimeValue(n);  // the library's sine, not the compiler's
      t[n] = std::sin(index / kDeg);
    }
    return t;
  }();
  return k >= 0 && k < kProducts ? table[k] : std::sin(k / kDeg);
}

// Row and column terms shared by several rules: sines over half a turn across the area in
// use, with the two groupings of the degree conversion the rules use.
double HalfTurnRow(const Store& s, int i) { return std::sin((180 / RX(s)) * i / kDeg); }
double HalfTurnColumn(const Store& s, int j) { return std::sin((180 / RY(s)) * j / kDeg); }
double TileRow(const Store& s, int i) { return std::sin((180 / RX(s)) * (i / kDeg)); }
double TileColumn(const Store& s, int j) { return std::sin((180 / RY(s)) * (j / kDeg)); }

constexpr Effect kEffects[] = {
    // Height effects: the new value comes from the cell's own height.
    {"reset", EffectGroup::Height, [](const Store&, const EffectCell& c) -> Out { return Here(c, 0); }},
    {"add", EffectGroup::Height, [](const Store&, const EffectCell& c) -> Out { return Here(c, c.z < 127 ? c.z + 1 : 127); }},
    {"sub", EffectGroup::Height, [](const Store&, const EffectCell& c) -> Out { return Here(c, c.z > -128 ? c.z - 1 : -128); }},
    {"negative", EffectGroup::Height, [](const Store& s, const EffectCell& c) -> Out { return Here(c, s.HeightMax - c.z); }},
    {"contrast", EffectGroup::Height,
     [](const Store&, const EffectCell& c) -> Out { return Here(c, Round(std::sqrt(std::abs(c.z)) + c.z)); }},
    {"softrip", EffectGroup::Height,
     [](const Store&, const EffectCell& c) -> Out {
       return Here(c, Round(std::sqrt(c.z * c.z + std::sqrt(c.i * c.i + c.j * c.j))));
     }},
    {"molecule", EffectGroup::Height,
     [](const Store&, const EffectCell& c) -> Out {
       const double sine = ProductSine(c.i * c.j);
       return Here(c, Round(c.z * sine * sine));
     }},
    {"conichole", EffectGroup::Height,
     [](const Store&, const EffectCell& c) -> Out { return Here(c, Round(c.z + c.row + c.column)); }, false,
     [](const Store& s, int i) { return std::abs(std::cos(i * (180 / RX(s)) / kDeg)) * 10; },
     [](const Store& s, int j) { return std::abs(std::cos(j * (180 / RY(s)) / kDeg)) * 10; }},
    {"multiconic", EffectGroup::Height,
     [](const Store&, const EffectCell& c) -> Out { return Here(c, Round(c.z + c.row + c.column)); }, false,
     [](const Store& s, int i) { return std::abs(std::sin(i * (540 / RX(s)) / kDeg)) * 10; },
     [](const Store& s, int j) { return std::abs(std::sin(j * (540 / RY(s)) / kDeg)) * 10; }},
    {"zcurve", EffectGroup::Height,
     [](const Store&, const EffectCell& c) -> Out { return Here(c, Round(c.z * 1.4 * c.row * c.column)); }, false,
     [](const Store&, int i) { return 1 - std::sin(i / 10.0 * 18 / kDeg); },
     [](const Store&, int j) { return 1 - std::sin(j / 10.0 * 18 / kDeg); }},
    {"randomz", EffectGroup::Height,
     [](const Store&, const EffectCell& c) -> Out {
       uint32_t state = c.clock;
       int a = Random(state, 10 * c.dc);
       int b = Random(state, 10 * c.dr);
       return Here(c, c.z + b + a);
     },
     true},
    {"chaos", EffectGroup::Height,
     [](const Store& s, const EffectCell& c) -> Out {
       return Here(c, std::abs(c.z - Base(s, s.ResolutionX - c.i, s.ResolutionY - c.j)));
     }},
    {"contours", EffectGroup::Height,
     [](const Store& s, const EffectCell& c) -> Out { return Here(c, std::abs(c.z - BaseAt(s, c.i + 1, c.j + 1))); }},
    {"erosion", EffectGroup::Height,
     [](const Store& s, const EffectCell& c) -> Out {
       if (c.z >= BaseAt(s, c.i + 1, c.j + 1) * 1.2) return Here(c, c.z - 4);
       return std::nullopt;
     }},
    {"distile", EffectGroup::Height,
     [](const Store& s, const EffectCell& c) -> Out {
       return Here(c, Round((Base(s, c.j, c.j) + Base(s, c.i, c.i)) * 0.5));
     }},
    // Only cycles SmoothingGroup, after the walk.
    {"smooth", EffectGroup::Height, [](const Store&, const EffectCell&) -> Out { return std::nullopt; }},

    // Remap effects: the new value is copied from another cell of the committed model.
    {"rotate", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out { return Here(c, Base(s, c.j, s.ResolutionX - c.i)); }},
    {"mirror", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out { return Here(c, Base(s, s.ResolutionX - c.i, c.j)); }},
    {"mirrorx", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out { return Here(c, BaseAt(s, Round(c.i * c.row), c.j)); }, false,
     HalfTurnRow},
    {"mirrory", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out { return Here(c, BaseAt(s, c.i, Round(c.j * c.column))); }, false,
     nullptr, HalfTurnColumn},
    {"zoom+", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out { return Here(c, BaseAt(s, Round(c.i / 1.1), Round(c.j / 1.1))); }},
    // The limit is the grid's last index whatever the resolution.
    {"zoom-", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       long long r = Round(c.i * 1.1), col = Round(c.j * 1.1);
       return Here(c, r > 100 || col > 100 ? 0 : Base(s, r, col));
     }},
    {"water", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       return Here(c, BaseAt(s, Round(std::sqrt(c.i * c.i + c.j * c.j) * kInvSqrt2), c.j));
     }},
    {"conicwater", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out { return Here(c, BaseAt(s, Round(std::sqrt(2 * c.i * c.j)), c.j)); }},
    {"Bulb", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       return Here(c, BaseAt(s, Round(std::sqrt(c.i * c.i + c.j * c.j) * kInvSqrt2),
                             Round(std::sqrt(c.i * c.j) * kInvSqrt2)));
     }},
    {"radius", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       long long d = Round(std::sqrt(c.i * c.i + c.j * c.j + c.z * c.z));
       return Here(c, BaseAt(s, d, d));
     }},
    {"tiler", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       return Here(c, BaseAt(s, Round(c.i * c.row), Round(c.j * c.column)));
     },
     false, TileRow, TileColumn},
    {"tilerstrong", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       double di = c.i - RX(s) / 2, dj = c.j - RY(s) / 2;
       return Here(c, BaseAt(s, 50 - Round(di * di * 0.01), 50 - Round(dj * dj * 0.01)));
     }},
    {"distorsion", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       return Here(c, BaseAt(s, Round(c.i * (c.j / RX(s)) * c.row), Round(c.j * (c.i / RY(s)) * c.column)));
     },
     false, TileRow, TileColumn},
    {"pinchdown", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       return Here(c, BaseAt(s, c.i - Round(c.row * 7), c.j - Round(c.column * 7)));
     },
     false, HalfTurnRow, HalfTurnColumn},
    // The source never lies before the current cell in scan order, so the live model still
    // holds its committed value there.
    {"pinchup", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       return Here(c, ModelAt(s, c.i + Round(c.row * 7), c.j + Round(c.column * 7)));
     },
     false, HalfTurnRow, HalfTurnColumn},
    {"wavesx", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out { return Here(c, BaseAt(s, c.i, c.j + Round(c.row * 6))); }, false,
     [](const Store& s, int i) { return std::sin(i * (360 / RX(s)) / kDeg); }},
    {"wavesy", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out { return Here(c, BaseAt(s, c.i + Round(c.column * 6), c.j)); }, false,
     nullptr, [](const Store& s, int j) { return std::sin(j * (360 / RY(s)) / kDeg); }},
    {"multiwaves", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       const double rx = RX(s), ry = RY(s);
       long long dr = Round(rx / (rx + 30) * 0.3 * (ry - c.j) * c.column);
       if (c.i + dr < 0) return std::nullopt;
       long long dc = Round(ry / (ry + 30) * 0.3 * (rx - c.i) * c.row);
       return Here(c, BaseAt(s, c.i + dr, c.j + dc));
     },
     false, [](const Store& s, int i) { return std::cos(i / kDeg * (360 / RX(s))); },
     [](const Store& s, int j) { return std::cos(j / kDeg * (360 / RY(s))); }},
    // The sine of the plain row or column number, in radians.
    {"mondrian", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       return Here(c, BaseAt(s, Round(c.i + c.row * 4), Round(c.j + c.column * 4)));
     },
     false, [](const Store&, int i) { return std::sin(i); }, [](const Store&, int j) { return std::sin(j); }},
    {"chaotic", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       if (c.z == 0) return std::nullopt;
       constexpr double kOver127 = 0.007874015748031496;
       return Here(c, BaseAt(s, Round(c.z * c.i * kOver127), Round(c.z * c.j * kOver127)));
     }},
    {"zoomirr", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       if (c.z == 0) return std::nullopt;
       long long r = c.i + Round(0.1 * c.i * c.i * (1.0 / c.z));
       long long col = c.j + Round(0.1 * c.j * c.j * (1.0 / c.z));
       return Here(c, r > s.ResolutionX || col > s.ResolutionY ? 0 : BaseAt(s, r, col));
     }},
    {"randomxy", EffectGroup::Remap,
     [](const Store& s, const EffectCell& c) -> Out {
       uint32_t state = c.clock;
       int a = Random(state, c.dc);
       long long col = Round((c.j + a) * c.column);
       int b = Random(state, c.dr);
       long long r = Round((c.i + b) * c.row);
       return Here(c, BaseAt(s, r, col));
     },
     // The scales, the same for every row and every column, taken once per run.
     true, [](const Store& s, int) { return RX(s) / (RX(s) + 9); }, [](const Store& s, int) { return RY(s) / (RY(s) + 9); }},

    // "buttonizer": the mask is tested at (i, j), but the cell written is a scaled one,
    // which need not be selected. The phase has been stepped for this cell already.
    {"buttonizer", EffectGroup::Buttonizer,
     [](const Store& s, const EffectCell& c) -> Out {
       const double f = s.ButtonizerScale;
       if (f * c.i > 100 || f * c.j > 100) return std::nullopt;
       long long r = Round(f * c.i), col = Round(f * c.j);
       return CellWrite{CellIndex(static_cast<int>(r), static_cast<int>(col)),
                        Round(Base(s, r, col) * (1 - std::sin(s.ButtonizerPhase * 18 / kDeg)))};
     }},
};

constexpr int kProgressEvery = 100;

// The digit of every row (or column) index 0..resolution: position R(index * (5 / resolution)).
std::array<int, kGridSide> SeedDigits(std::string_view seedText, int resolution) {
  std::array<int, kGridSide> digits{};
  const double step = 5.0 / resolution;
  for (int k = 0; k <= resolution && k < kGridSide; ++k) digits[k] = SeedDigit(seedText, Round(k * step));
  return digits;
}

}  // namespace

std::span<const Effect> Effects() { return kEffects; }

const Effect* FindEffect(std::string_view name) {
  for (const Effect& e : kEffects)
    if (e.name == name) return &e;
  return nullptr;
}

std::string SeedText(int16_t seed) { return std::to_string(seed); }

int SeedDigit(std::string_view seedText, long long position) {
  if (position < 1) position = 1;
  if (position > static_cast<long long>(seedText.size())) return 0;
  char ch = seedText[static_cast<size_t>(position - 1)];
  return ch >= '0' && ch <= '9' ? ch - '0' : 0;
}

int Random(uint32_t& state, int n) {
  state = state * 1664525u + 1013904223u;
  if (n <= 0) return 0;
  return static_cast<int>((static_cast<uint64_t>(state) * static_cast<uint32_t>(n)) >> 32);
}

uint32_t ClockSeed(const TimeOfDay& t) {
  return static_cast<uint32_t>(((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths);
}

namespace {

// What the walk of one run needs besides the store: the area, the bar's total, and the seed
// digits and rule terms of every row and column.
struct EffectRun {
  int rx = 0, ry = 0;
  int16_t total = 0;
  std::array<int, kGridSide> rowDigit{}, colDigit{};
  std::array<double, kGridSide> rowTerms{}, columnTerms{};
};

// The walk over rows 0..rx and columns 0..ry with the progress bar every 100 cells and the
// rule of effect K (none for K < 0) applied to every selected cell. It is instantiated once
// per effect of the table, so that the rule is compiled into its own loop.
template <int K>
void WalkCells(Platform& p, Store& s, const EffectRun& run) {
  int counter = 0;
  // The bar grows with the largest product drawn so far; a product at or below it would
  // fill pixels that already hold the bar's colour, so it is not drawn again.
  int shown = std::numeric_limits<int>::min();
  [[maybe_unused]] uint64_t seedTicks = std::numeric_limits<uint64_t>::max();
  [[maybe_unused]] uint32_t seed = 0;
  for (int i = 0; i <= run.rx && i < kGridSide; ++i) {
    for (int j = 0; j <= run.ry && j < kGridSide; ++j) {
      if (++counter >= kProgressEvery) {
        const int16_t done = std::min(static_cast<int16_t>(i * j), run.total);
        if (done > shown) {
          ProgressBar(p, run.total, done);
          shown = done;
        }
        counter = 0;
      }
      if constexpr (K >= 0) {
        constexpr Effect effect = kEffects[K];
        if (At(s.MaskGrid, i, j) != 1) continue;
        if constexpr (effect.group == EffectGroup::Buttonizer)
          s.ButtonizerPhase = s.ButtonizerPhase >= 11 ? 1 : s.ButtonizerPhase + 1;
        EffectCell cell{i, j, At(s.BaseGrid, i, j), run.rowDigit[i], run.colDigit[j], 0, run.rowTerms[i], run.columnTerms[j]};
        if constexpr (effect.random) {
          // The clock is read before every cell; its time of day is worked out again only
          // when it has ticked.
          const uint64_t ticks = ClockTicks(p);
          if (ticks != seedTicks) {
            seed = ClockSeed(TimeOfDayAt(ticks));
            seedTicks = ticks;
          }
          cell.clock = seed;
        }
        if (Out w = effect.rule(s, cell)) s.ModelGrid[w->index] = StoreByte(w->value);
      }
    }
  }
}

using Walk = void (*)(Platform& p, Store& s, const EffectRun& run);
constexpr auto kWalks = []<int... K>(std::integer_sequence<int, K...>) {
  return std::array<Walk, sizeof...(K)>{WalkCells<K>...};
}(std::make_integer_sequence<int, static_cast<int>(std::size(kEffects))>{});

}  // namespace

void ApplyEffect(Platform& p, Store& s, std::string_view name) {
  CommitBase(s);
  const Effect* effect = FindEffect(name);
  const std::string seedText = SeedText(s.FxSeed);
  EffectRun run;
  run.rx = s.ResolutionX;
  run.ry = s.ResolutionY;
  run.rowDigit = SeedDigits(seedText, run.rx);
  run.colDigit = SeedDigits(seedText, run.ry);
  // The bar follows the product of row and column, as 16-bit numbers. It is held to its
  // total so that it never runs past its area (the last row's products exceed it), and at a
  // resolution of 1 the total is 0, for which the bar draws nothing.
  run.total = static_cast<int16_t>((run.ry - 1) * (run.rx - 1));
  if (effect && effect->rowTerm)
    for (int i = 0; i <= run.rx && i < kGridSide; ++i) run.rowTerms[i] = effect->rowTerm(s, i);
  if (effect && effect->columnTerm)
    for (int j = 0; j <= run.ry && j < kGridSide; ++j) run.columnTerms[j] = effect->columnTerm(s, j);

  HidePointer(p);
  if (effect)
    kWalks[static_cast<size_t>(effect - kEffects)](p, s, run);
  else
    WalkCells<-1>(p, s, run);
  if (name == "smooth") {
    ++s.SmoothingGroup;
    if (s.SmoothingGroup >= 10) s.SmoothingGroup = 1;
  }
  ClearProgressBar(p);
  ShowPointer(p);
}

void Pixelate(Platform& p, Store& s) {
  HidePointer(p);
  CommitBase(s);
  if (s.PixelSize >= 100) s.PixelSize = 1;
  ++s.PixelSize;
  const int n = s.PixelSize, rx = s.ResolutionX, ry = s.ResolutionY;
  // Each block (bi, bj) covers rows bi * n .. bi * n + n and the same columns, and the blocks
  // are laid down row of blocks by row of blocks, so the next block to the right and below
  // overwrites the shared edge. The parts of the last blocks that reach past the area in use
  // are not written: neither rows past the grid nor columns past 100, which a flat index
  // would carry over into the start of the next row. Written cell by cell: a cell takes the
  // last selected block that covers it, trying the blocks in the reverse of that order (its
  // own block, then the one before it along the row, then the two of the row of blocks above,
  // where the cell lies on a shared edge), so each cell is written once.
  for (int r = 0; r <= rx; ++r) {
    const int b1 = r / n, b0 = r % n == 0 && r > 0 ? b1 - 1 : -1;
    int8_t* row = &At(s.ModelGrid, r, 0);
    const int8_t* mask1 = &At(s.MaskGrid, b1, 0);
    const int8_t* mask0 = b0 >= 0 ? &At(s.MaskGrid, b0, 0) : nullptr;
    const int8_t* from1 = &At(s.BaseGrid, b1 * n, 0);
    const int8_t* from0 = b0 >= 0 ? &At(s.BaseGrid, b0 * n, 0) : nullptr;
    for (int c = 0, q1 = 0, k = 0; c <= ry; ++c) {
      const int q0 = k == 0 && c > 0 ? q1 - 1 : -1;
      if (mask1[q1] == 1) row[c] = from1[q1 * n];
      else if (q0 >= 0 && mask1[q0] == 1) row[c] = from1[q0 * n];
      else if (mask0 && mask0[q1] == 1) row[c] = from0[q1 * n];
      else if (mask0 && q0 >= 0 && mask0[q0] == 1) row[c] = from0[q0 * n];
      if (++k == n) k = 0, ++q1;
    }
  }
  ShowPointer(p);
}

std::optional<int16_t> ParseSeed(std::string_view text) {
  size_t k = 0;
  while (k < text.size() && text[k] == ' ') ++k;
  bool negative = false;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
  int base = 10;
  if (k < text.size() && text[k] == '$') {
    base = 16;
    ++k;
  }
  if (k == text.size()) return std::nullopt;
  uint32_t value = 0;  // kept modulo 2^32, which keeps its low 16 bits exact
  for (; k < text.size(); ++k) {
    char ch = text[k];
    int digit = -1;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    else if (base == 16 && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    else if (base == 16 && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
  }
  if (negative) value = 0u - value;
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

void SeedFieldAction(Platform& p, Store& s) {
  const int16_t old = s.FxSeed;
  std::optional<int16_t> seed = ParseSeed(TextEntry(p, 3, 383, 5));
  if (seed) {
    s.FxSeed = *seed;
    return;
  }
  Beep(p);
  s.FxSeed = old;
  HidePointer(p);
  SetFillColor(p, 15);
  Bar(p, 5, 381, 70, 390);
  SetColor(p, 0);
  OutTextXY(p, 10, 383, std::to_string(s.FxSeed));
  ShowPointer(p);
}

}  // namespace relivox
