// The four menus, driven by scripted mouse states: each row sets its setting, the field
// shows the new value, and the rows that act do so.
#include "select/menus.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/scripted_backend.h"

namespace relivox {
namespace {

using MenuFn = void (*)(Platform&, Store&, UiState&);

// One row of one menu. The click goes to y = firstRowY + 10 * row, so Clear Mask, row 6 of the
// mode menu, is pressed at 247 + 60 = 307.
struct MenuCase {
  const char* name;
  MenuFn menu;
  int firstRowY;  // a y inside row 0's band; rows are 10 pixels apart
  int row;
  // A pointer to member lets one loop preset and check whichever of the four strings the row's
  // menu writes.
  std::string Store::*setting;
  const char* value;
  int fieldY;  // where the value is written, at x = 7
  int closeY;  // where the pointer is left, at x = 55
};

// The field as it should read: a white bar with the value in colour 0.
bool FieldShows(const Platform& p, int textY, const std::string& value) {
  // The expected field is drawn on a second platform in the same display mode, so the test holds
  // no glyph shapes and follows the font in use.
  Platform expected = MakeHeadlessPlatform();
  SetDisplayMode(expected, kGraphicsMode);
  SetFillColor(expected, 15);
  Bar(expected, 5, textY - 2, 71, textY + 8);
  SetColor(expected, 0);
  OutTextXY(expected, 7, textY, value);
  // The eight text rows are compared across the whole bar, x 5 to 71, so pixels left from a longer
  // earlier value beside a short one such as OR make this fail. The bar's margin rows, two above
  // and one below, are not compared.
  for (int y = textY; y < textY + 8; ++y)
    for (int x = 5; x <= 71; ++x)
      if (GetPixel(p, x, y) != GetPixel(expected, x, y)) return false;
  return true;
}

TEST(Menus, EveryRowSetsItsSettingAndTheFieldShowsIt) {
  const MenuCase cases[] = {
      {"type BOX", SelectionTypeMenu, 227, 0, &Store::SelectionType, "Box", 220, 219},
      {"type Color", SelectionTypeMenu, 227, 1, &Store::SelectionType, "Color", 220, 219},
      {"type Vertex", SelectionTypeMenu, 227, 2, &Store::SelectionType, "Vertex", 220, 219},
      {"mode NORMAL", SelectionModeMenu, 247, 0, &Store::SelectionMode, "Normal", 243, 239},
      {"mode ADD", SelectionModeMenu, 247, 1, &Store::SelectionMode, "ADD", 243, 239},
      {"mode SUB", SelectionModeMenu, 247, 2, &Store::SelectionMode, "SUB", 243, 239},
      {"mode XOR", SelectionModeMenu, 247, 3, &Store::SelectionMode, "XOR", 243, 239},
      {"mode Select All", SelectionModeMenu, 247, 4, &Store::SelectionMode, "Normal", 243, 239},
      {"mode Rotate Mask", SelectionModeMenu, 247, 5, &Store::SelectionMode, "Normal", 243, 239},
      {"mode Clear Mask", SelectionModeMenu, 247, 6, &Store::SelectionMode, "Normal", 243, 239},
      {"copy NORMAL", CopyMethodMenu, 267, 0, &Store::CopyMethod, "Normal", 266, 259},
      {"copy ADD", CopyMethodMenu, 267, 1, &Store::CopyMethod, "ADD", 266, 259},
      {"copy All Buffer", CopyMethodMenu, 267, 2, &Store::CopyMethod, "Normal", 266, 259},
      {"copy Rotate Mem", CopyMethodMenu, 267, 3, &Store::CopyMethod, "Normal", 266, 259},
      {"copy Del Buffer", CopyMethodMenu, 267, 4, &Store::CopyMethod, "Normal", 266, 259},
      {"paste NORMAL", PasteMethodMenu, 277, 0, &Store::PasteMethod, "Normal", 289, 288},
      {"paste OR", PasteMethodMenu, 277, 1, &Store::PasteMethod, "OR", 289, 288},
      {"paste AND", PasteMethodMenu, 277, 2, &Store::PasteMethod, "AND", 289, 288},
      {"paste XOR", PasteMethodMenu, 277, 3, &Store::PasteMethod, "XOR", 289, 288},
      {"paste Additive", PasteMethodMenu, 277, 4, &Store::PasteMethod, "Additive", 289, 288},
      {"paste Subtract", PasteMethodMenu, 277, 5, &Store::PasteMethod, "Subtract", 289, 288},
      {"paste Sinus", PasteMethodMenu, 277, 6, &Store::PasteMethod, "Sinus", 289, 288},
      {"paste MIXTURE", PasteMethodMenu, 277, 7, &Store::PasteMethod, "MIXTURE", 289, 288},
  };
  for (const MenuCase& c : cases) {
    Platform p = MakeHeadlessPlatform();
    SetDisplayMode(p, kGraphicsMode);
    test::ScriptedBackend& input = test::UseScriptedBackend(p);
    Store s = MakeStore();
    s.SelectionMode = "XOR";
    s.CopyMethod = "ADD";
    // No row writes this word. Without it, a row that ends at Normal could pass on a store that
    // already held Normal, even if the menu wrote nothing.
    s.*c.setting = "stale";
    UiState ui;
    // The pointer first rests on the row with the button up, then presses there. Both states are
    // queued before the call because the menu reads its input while it runs.
    input.Hold(100, c.firstRowY + 10 * c.row, 0);
    input.Hold(100, c.firstRowY + 10 * c.row, 1);
    c.menu(p, s, ui);
    EXPECT_EQ(s.*c.setting, c.value) << c.name;
    EXPECT_TRUE(FieldShows(p, c.fieldY, c.value)) << c.name;
    // The script leaves the pointer at x = 100, so 55 can come only from the menu moving it.
    EXPECT_EQ(p.mouse.x, 55) << c.name;
    EXPECT_EQ(p.mouse.y, c.closeY) << c.name;
  }
}

TEST(Menus, TheRowsThatActDoSo) {
  struct ActCase {
    const char* name;
    MenuFn menu;
    // The pressed y itself, not a row index. The same y means different rows in different menus:
    // 287 is row 4 from 247 in the mode menu, but row 2 from 267 in the copy menu.
    int y;
    std::function<void(Store&)> prepare;
    // Some checks capture allMask, which a plain function pointer could not hold.
    std::function<bool(const Store&)> check;
  };
  auto allMask = [](const Store& s, int v) {
    for (int8_t m : s.MaskGrid)
      if (m != v) return false;
    return true;
  };
  // Each prepare step makes the action visible. A new store has every cell selected, so Select All
  // needs the mask zeroed first and Clear Mask needs nothing. All Buffer runs with nothing
  // selected to show that it ignores the mask. In a turn, cell (i, j) takes (j, 100 - i), so the
  // mark at (0, 5) lands at (95, 0).
  const ActCase cases[] = {
      {"Select  All", SelectionModeMenu, 287, [](Store& s) { s.MaskGrid.fill(0); }, [&](const Store& s) { return allMask(s, 1); }},
      {"Clear  Mask", SelectionModeMenu, 307, [](Store&) {}, [&](const Store& s) { return allMask(s, 0); }},
      {"Rotate Mask", SelectionModeMenu, 297, [](Store& s) { s.MaskGrid.fill(0), At(s.MaskGrid, 0, 5) = 1; },
       [](const Store& s) { return At(s.MaskGrid, 95, 0) == 1 && At(s.MaskGrid, 0, 5) == 0; }},
      {"All  Buffer", CopyMethodMenu, 287, [](Store& s) { s.MaskGrid.fill(0), s.ModelGrid.fill(9); },
       [](const Store& s) { return s.BufferGrid == s.ModelGrid; }},
      {"Rotate  Mem", CopyMethodMenu, 297, [](Store& s) { At(s.BufferGrid, 0, 5) = 4; },
       [](const Store& s) { return At(s.BufferGrid, 95, 0) == 4 && At(s.BufferGrid, 0, 5) == 0; }},
      {"Del  Buffer", CopyMethodMenu, 307, [](Store& s) { s.BufferGrid.fill(3); },
       [](const Store& s) { return At(s.BufferGrid, 50, 50) == 0; }},
  };
  for (const ActCase& c : cases) {
    Platform p = MakeHeadlessPlatform();
    SetDisplayMode(p, kGraphicsMode);
    test::ScriptedBackend& input = test::UseScriptedBackend(p);
    Store s = MakeStore();
    c.prepare(s);
    UiState ui;
    // One pressed state is enough here; the pointer does not rest on the row first.
    input.Hold(100, c.y, 1);
    c.menu(p, s, ui);
    EXPECT_TRUE(c.check(s)) << c.name;
  }
}

}  // namespace
}  // namespace relivox
