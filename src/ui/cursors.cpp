// The pointer shapes: each is drawn below as a 16 x 16 picture and turned into the driver's
// screen and cursor masks at compile time.
//   '.' transparent (screen 1, cursor 0)   '#' black (0, 0)
//   'o' white (0, 1)                       'x' inverted screen (1, 1)
#include <algorithm>
#include <array>
#include <string_view>

#include "ui/mouse.h"

namespace relivox {

namespace {

using Picture = std::array<std::string_view, 16>;

// One pointer in its editable form. MakeShape turns each entry into bit masks and the lookups
// below read only those, so a pointer is changed by redrawing its rows here.
struct CursorArt {
  std::string_view name;  // "" for the start shape
  // The pixel of the picture that counts as the pointer's position, as column and row from 0 at
  // the top-left. "croce" has (7, 4), the transparent gap where its arms meet, so the spot aimed
  // at stays visible. "tocca" has (10, 14), one row below the drawn fingertip. Redrawing or
  // shifting a picture means moving this pair with it.
  int hotX, hotY;
  Picture rows;
};

// clang-format off
constexpr CursorArt kArt[] = {
    {"", 1, 1, {
        "................",
        ".#..............",
        ".##.............",
        ".#o#............",
        ".#oo#...........",
        ".#ooo#..........",
        ".#oooo#.........",
        ".#ooooo#........",
        ".#oooooo#.......",
        ".#ooooooo#......",
        ".#ooooo####.....",
        ".#oo#oo#........",
        ".#o#.#oo#.......",
        ".##..#oo#.......",
        "......#oo#......",
        "......####......"}},
    {"mano", 5, 5, {
        ".......##.......",
        "....###oo###....",
        "...#oo#oo#oo#...",
        "...#oo#oo#oo###.",
        "...#oo#oo#oo#oo#",
        "...#oo#oo#oo#oo#",
        "...#oo#oo#oo#oo#",
        "...#oo#oo#oo#oo#",
        "####ooooooooooo#",
        "#oo#ooooooooooo#",
        "#oooooooooooooo#",
        ".#ooooooooooooo#",
        "..#oooooooooooo#",
        "...#ooooooooooo#",
        "....#oooooooooo#",
        "....############"}},
    {"indice", 5, 5, {
        "....##..........",
        "...#oo#.........",
        "...#oo#.........",
        "...#oo#.........",
        "...#oo#.........",
        "...#oo#.........",
        "...#oo###.##....",
        "...#oo#oo#oo###.",
        "...#oo#oo#oo#oo#",
        "..##ooooooooooo#",
        ".#ooooooooooooo#",
        ".#ooooooooooooo#",
        "..#oooooooooooo#",
        "...#ooooooooooo#",
        "....#oooooooooo#",
        ".....##########."}},
    {"punta", 5, 5, {
        "................",
        "................",
        "...####.........",
        "..#oooo########.",
        ".#ooooooooooooo#",
        ".#ooooooooooooo#",
        ".#ooooo########.",
        ".#oooooooooo#...",
        ".#ooooo######...",
        ".#ooooooooo#....",
        ".#ooooo#####....",
        ".#oooooooo#.....",
        "..#ooooo###.....",
        "...#####........",
        "................",
        "................"}},
    {"tocca", 10, 14, {
        ".##########.....",
        "#oooooooooo#....",
        "#ooooooooooo#...",
        "#oooooooooooo#..",
        "#ooooooooooooo#.",
        "#ooooooooooooo#.",
        "#ooooooooooo##..",
        "#oo#oo#oo#oo#...",
        ".###oo#oo#oo#...",
        "....##.###oo#...",
        ".........#oo#...",
        ".........#oo#...",
        ".........#oo#...",
        "..........##....",
        "................",
        "................"}},
    {"aperta", 5, 5, {
        ".........#......",
        ".....#..#o#.....",
        "....#o#.#o#..#..",
        "....#o#.#o#.#o#.",
        "....#o#.#o#.#o#.",
        "....#o#.#o#.#o#.",
        ".#..#o#.#o#.#o#.",
        "#o#.#o#.#o#.#o#.",
        "#o#.#o#.#o#.#o#.",
        "#oo#ooo#ooo#ooo#",
        "#oooooooooooooo#",
        "#oooooooooooooo#",
        ".#ooooooooooooo#",
        "..#oooooooooooo#",
        "...#oooooooooo#.",
        "....##########.."}},
    {"chiusa", 5, 5, {
        "................",
        "................",
        "....##.##.##....",
        "...#oo#oo#oo###.",
        "...#oo#oo#oo#oo#",
        "..##oo#oo#oo#oo#",
        ".#o#ooooooooooo#",
        "#oo#ooooooooooo#",
        "#ooo#######oooo#",
        "#oooooooooo#ooo#",
        ".#ooooooooooooo#",
        "..#oooooooooooo#",
        "...#ooooooooooo#",
        "....#oooooooooo#",
        ".....##########.",
        "................"}},
    {"croce", 7, 4, {
        "......###.......",
        "......#o#.......",
        "......#o#.......",
        "################",
        "#ooooo#.#oooooo#",
        "################",
        "......#o#.......",
        "......#o#.......",
        "......###.......",
        "................",
        "................",
        "................",
        "................",
        "................",
        "................",
        "................"}},
    {"lente", 5, 5, {
        "...#####........",
        "..#ooooo#.......",
        ".#oo###oo#......",
        "#oo#ooo#oo#.....",
        "#o#ooooo#o#.....",
        "#o#ooooo#o#.....",
        "#o#ooooo#o#.....",
        "#oo#ooo#oo#.....",
        ".#oo###oo#......",
        "..#ooooo###.....",
        "...#####ooo#....",
        "........#ooo#...",
        ".........#ooo#..",
        "..........#ooo#.",
        "...........#oo#.",
        "............##.."}},
    {"forbici", 15, 8, {
        "................",
        ".###............",
        "#ooo#...........",
        "#o#o#...........",
        "#ooo##..........",
        ".###oo#.........",
        "....##o#######..",
        "......#ooooooo#.",
        ".....#o#########",
        "......#ooooooo#.",
        "....##o#######..",
        ".###oo#.........",
        "#ooo##..........",
        "#o#o#...........",
        "#ooo#...........",
        ".###............"}},
    {"paste", 15, 15, {
        "##########......",
        "#oooooooo#......",
        "#o######o#......",
        "#oooooooo#......",
        "#oooo###########",
        "#oooo#ooooooooo#",
        "#o##o#o######oo#",
        "#oooo#ooooooooo#",
        "#o##o#o######oo#",
        "#oooo#ooooooooo#",
        "#oooo#o#######o#",
        "######ooooooooo#",
        ".....#o#######o#",
        ".....#ooooooooo#",
        ".....#ooooooooo#",
        ".....###########"}},
    {"paint", 15, 8, {
        ".............##.",
        "............#oo#",
        "...........#oo#.",
        "..........#oo#..",
        ".........#oo#...",
        "........#oo#....",
        "......#####.....",
        ".....#ooo##.....",
        "....#oooo#......",
        "...#oooo#.......",
        "..#oooo#........",
        ".#oooo#.........",
        ".#ooo#..........",
        "#oo##...........",
        "#o#.............",
        "##.............."}},
    {"distort", 15, 8, {
        "...##...........",
        "..#o#...........",
        ".#oo###########.",
        "#ooooooooooooo#.",
        ".#oo###########.",
        "..#o#...........",
        "...##...........",
        "................",
        "...........##...",
        "...........#o#..",
        ".###########oo#.",
        ".#ooooooooooooo#",
        ".###########oo#.",
        "...........#o#..",
        "...........##...",
        "................"}},
    {"wand", 1, 14, {
        "...........#....",
        "..........#o#...",
        "........##ooo##.",
        ".........#ooo#..",
        "..........#o#...",
        "..........###...",
        ".........#oo#...",
        "........#oo#....",
        ".......#oo#.....",
        "......#oo#......",
        ".....#oo#.......",
        "....#oo#........",
        "...#oo#.........",
        "..#xx#..........",
        ".xx#............",
        "................"}},
    {"eye", 15, 13, {
        "................",
        "................",
        "....#######.....",
        "..##ooooooo##...",
        ".#ooo#####ooo#..",
        "#ooo##ooo##ooo#.",
        "#ooo#o###o#ooo#.",
        "#ooo##ooo##ooo#.",
        ".#ooo#####ooo#..",
        "..##ooooooo##...",
        "....#######.....",
        "............###.",
        "...........#xxx#",
        "...........#xxx#",
        "...........#xxx#",
        "............###."}},
};
// clang-format on

constexpr bool ValidPicture(const Picture& rows) {
  // Checks what MakeShape takes for granted: it indexes columns 0 to 15 of every row without
  // testing the length, and it has no branch for an unknown character.
  return std::all_of(rows.begin(), rows.end(), [](std::string_view row) {
    // A picture with too few rows fails here too, because the array fills the missing ones with
    // empty views of size 0. A stray character, such as a space, would otherwise set neither mask
    // bit and come out as black.
    return row.size() == 16 &&
           row.find_first_not_of(".#ox") == std::string_view::npos;
  });
}

// A misdrawn picture stops the build instead of showing up as a damaged pointer at run time. The
// names and hot spots are not covered by this check.
static_assert(std::all_of(std::begin(kArt), std::end(kArt),
                          [](const CursorArt& a) { return ValidPicture(a.rows); }),
              "every pointer picture is 16 rows of 16 of '.', '#', 'o', 'x'");

// Packs each picture row into two 16-bit words, one per mask. Row 3 of the start arrow, ".#o#" and
// twelve dots, gives screen 0x8FFF (column 0 and columns 4 to 15) and cursor 0x2000 (column 2).
// Row 13 of "wand", "..#xx#" and ten dots, gives screen 0xDBFF and cursor 0x1800, the two 'x'
// columns being set in both.
constexpr PointerShape MakeShape(const CursorArt& art) {
  PointerShape s;
  s.hotX = art.hotX;
  s.hotY = art.hotY;
  for (int row = 0; row < 16; ++row) {
    // Both words start at zero, which already means black, so '#' needs no test of its own below.
    uint16_t screen = 0, cursor = 0;
    for (int col = 0; col < 16; ++col) {
      char c = art.rows[row][col];
      // The leftmost column is the highest bit: column 0 gives 0x8000 and column 15 gives 0x0001.
      // Reversing the shift would mirror every pointer.
      uint16_t bit = static_cast<uint16_t>(0x8000u >> col);
      // The driver ANDs the screen with this mask first, so a set bit keeps the pixel beneath and
      // a clear one blackens it.
      if (c == '.' || c == 'x') screen |= bit;
      // This mask is XORed in afterwards: over a blackened pixel a set bit gives white, over a
      // kept pixel it inverts. That is why 'x' appears in both tests.
      if (c == 'o' || c == 'x') cursor |= bit;
    }
    s.screenMask[row] = screen;
    s.cursorMask[row] = cursor;
  }
  return s;
}

// A finished shape with the name it is looked up by; the picture text is no longer needed at this
// stage.
struct NamedShape {
  std::string_view name;
  PointerShape shape;
};

// The table the program uses, built once at compile time by calling the lambda on the spot. It has
// static storage, so the references and pointers handed out below stay valid for the whole run.
constexpr auto kShapes = [] {
  // The length follows kArt, so a new picture added there gets its shape without a count to
  // adjust.
  std::array<NamedShape, std::size(kArt)> shapes{};
  // Order is kept, entry i of kArt becoming entry i here. StartShape depends on this.
  for (size_t i = 0; i < shapes.size(); ++i) shapes[i] = {kArt[i].name, MakeShape(kArt[i])};
  return shapes;
}();

}  // namespace

// Relies on the arrow being the first entry of kArt. Putting another picture before it would
// change the pointer the program starts with.
const PointerShape& StartShape() { return kShapes[0].shape; }

// Exact, case-sensitive search from the front; if two entries shared a name, the earlier one would
// win. SetCursorShape treats nullptr as "leave the pointer as it is", so a misspelt name shows no
// error, only an unchanged pointer.
const PointerShape* FindCursorShape(const std::string& name) {
  // Without this test an empty name would match entry 0, and a request with no name would switch
  // the pointer to the arrow instead of changing nothing.
  if (name.empty()) return nullptr;  // the start shape has no name
  for (const NamedShape& s : kShapes)
    if (s.name == name) return &s.shape;
  return nullptr;
}

}  // namespace relivox
