// The one-shot effects on the selection: one engine frame that walks the area in use over a
// table of per-cell rules, the block effect with its own loop, and the "Random Seed For FX"
// field that sets the seed the two random effects draw their amplitudes from.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/store.h"
#include "platform/platform.h"

namespace relivox {

// What a rule sees of the selected cell being processed.
struct EffectCell {
  int i = 0, j = 0;    // row and column
  int z = 0;           // its committed height, BaseGrid[i][j]
  int dr = 0, dc = 0;  // the seed digits of its row and its column
  uint32_t clock = 0;  // the time-of-day seed, read before the cell only for the random effects
  double row = 0, column = 0;  // the rule's row and column terms for i and j (0 without them)
};

// The cell a rule writes (by flat index) and its value before it is stored as a byte.
struct CellWrite {
  int index = 0;
  long long value = 0;
};

// A rule reads the committed model (and, for one effect, the live one) and says what to write;
// nothing means the cell is left as it is.
using CellRule = std::optional<CellWrite> (*)(const Store& s, const EffectCell& c);
// A part of a rule that depends on the row (or the column) alone, a sine of it say: the
// engine computes it once per row and column and hands it to the rule in the cell.
using EffectTerm = double (*)(const Store& s, int index);

enum class EffectGroup { Height, Remap, Buttonizer };

struct Effect {
  std::string_view name;  // as ApplyEffect is called, case included
  EffectGroup group;
  CellRule rule;
  bool random = false;  // re-seeded from the time of day before every cell it changes
  EffectTerm rowTerm = nullptr, columnTerm = nullptr;
};

// The thirty-nine effects of the engine, height effects first, then the remaps, then "buttonizer".
std::span<const Effect> Effects();
const Effect* FindEffect(std::string_view name);  // nullptr for a name not in the table

// One run of the engine: commits the base, walks rows 0..ResolutionX and columns
// 0..ResolutionY with the progress bar every 100 cells, applies the named rule to every cell
// whose mask is 1, and clears the bar. A name not in the table changes no height.
void ApplyEffect(Platform& p, Store& s, std::string_view name);

// The block effect: each use grows the block size (1, 2, ..., 100, then 2 again) and fills
// the blocks whose mask cell at the block's index is 1 with their top-left height.
void Pixelate(Platform& p, Store& s);

// The seed digits: SeedText is FxSeed in decimal; SeedDigit reads the character at position
// (counting from 1; 0 or less counts as 1) as a digit, 0 past the end or for the minus sign.
std::string SeedText(int16_t seed);
int SeedDigit(std::string_view seedText, long long position);

// Our own small generator: a 32-bit linear congruential step (multiplier 1664525, increment
// 1013904223); Random gives 0..n - 1 from the high bits, and 0 for n of 0 or less.
int Random(uint32_t& state, int n);
// The generator's seed from the time of day: hundredths of a second since midnight.
uint32_t ClockSeed(const TimeOfDay& t);

// The seed as typed: leading blanks, an optional sign, then decimal digits or "$" and
// hexadecimal digits; the low 16 bits of the value. Nothing for any other text.
std::optional<int16_t> ParseSeed(std::string_view text);
// The "Random Seed For FX" field: a five-character entry; an invalid text beeps and shows
// the old seed again.
void SeedFieldAction(Platform& p, Store& s);

}  // namespace relivox
