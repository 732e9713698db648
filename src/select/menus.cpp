// The four menus of the selection and buffer fields. Each row sets its menu's setting, and
// a few also act at once; after the choice the field shows the setting's new value.
#include "select/menus.h"

#include <array>
#include <optional>
#include <string_view>

#include "select/copy.h"
#include "select/mask.h"
#include "ui/method_list.h"
#include "ui/mouse.h"
#include "view/preview.h"

namespace relivox {

namespace {

using RowAction = void (*)(Platform&, Store&);

struct MenuRow {
  std::string_view label;
  std::string_view value;    // what the row sets the menu's setting to
  RowAction also = nullptr;  // what it does besides
};

// Where a menu opens and which panel field shows its setting.
struct Menu {
  int x0, y0;
  std::string Store::*setting;
  int barTop, barBottom, textY;  // the field's white bar spans x 5..71; text at x 7
  std::optional<int> closeY;     // where the pointer goes on closing, when not beside the list
};

void RedrawMask(Platform& p, const Store& s) { DrawPreview(p, s, kMaskPreviewX, kMaskPreviewY, "mask"); }
void RedrawBuffer(Platform& p, const Store& s) { DrawPreview(p, s, kBufferPreviewX, kBufferPreviewY, "cutted"); }

constexpr MenuRow kTypeRows[] = {
    {"BOX    Mode", "Box"},
    {"Color  Mode", "Color"},
    {"Vertex Mode", "Vertex"},
};

constexpr MenuRow kModeRows[] = {
    {"NORMAL Mode", "Normal"},
    {"ADDitive  +", "ADD"},
    {"SUBtract  -", "SUB"},
    {"XOR    Mask", "XOR"},
    {"Select  All", "Normal", [](Platform& p, Store& s) { SelectAll(s); RedrawMask(p, s); }},
    {"Rotate Mask", "Normal", [](Platform& p, Store& s) { RotateMask(s); RedrawMask(p, s); }},
    {"Clear  Mask", "Normal", [](Platform& p, Store& s) { ClearMask(s); RedrawMask(p, s); }},
};

constexpr MenuRow kCopyRows[] = {
    {"NORMAL Mode", "Normal"},
    {"ADDitive  +", "ADD"},
    {"All  Buffer", "Normal", [](Platform& p, Store& s) { CopyAllToBuffer(s); RedrawBuffer(p, s); }},
    {"Rotate  Mem", "Normal", [](Platform& p, Store& s) { RotateBuffer(s); RedrawBuffer(p, s); }},
    {"Del  Buffer", "Normal", [](Platform& p, Store& s) { ClearBuffer(s); RedrawBuffer(p, s); }},
};

constexpr MenuRow kPasteRows[] = {
    {"NORMAL Mode", "Normal"},
    {"Logic    OR", "OR"},
    {"Logic   AND", "AND"},
    {"Logic   XOR", "XOR"},
    {"ADDitive  +", "Additive"},
    {"SUBtract  -", "Subtract"},
    {"Sinus Curve", "Sinus"},
    {"MIXTURE 50%", "MIXTURE"},
};

template <size_t N>
constexpr std::array<MethodRow, N> ListRows(const MenuRow (&rows)[N]) {
  std::array<MethodRow, N> out{};
  for (size_t k = 0; k < N; ++k) out[k].label = rows[k].label;
  return out;
}

template <const auto& rows>
void RunMenu(Platform& p, Store& s, UiState& ui, const Menu& menu) {
  static constexpr auto kListRows = ListRows(rows);
  MethodListLook look = MethodListAt(menu.x0, menu.y0, kListRows);
  if (menu.closeY) {
    look.closeX = menu.x0 + 175;
    look.closeY = menu.closeY;
  }
  std::optional<int> chosen = RunMethodList(p, ui, look, [&](int k) {
    s.*menu.setting = std::string(rows[k].value);
    if (rows[k].also) rows[k].also(p, s);
  });
  if (!chosen) return;
  HidePointer(p);
  SetFillColor(p, 15);
  Bar(p, 5, menu.barTop, 71, menu.barBottom);
  SetColor(p, 0);
  OutTextXY(p, 7, menu.textY, s.*menu.setting);
  ShowPointer(p);
}

}  // namespace

void SelectionTypeMenu(Platform& p, Store& s, UiState& ui) {
  RunMenu<kTypeRows>(p, s, ui, Menu{-120, -30, &Store::SelectionType, 218, 229, 220, std::nullopt});
}

void SelectionModeMenu(Platform& p, Store& s, UiState& ui) {
  RunMenu<kModeRows>(p, s, ui, Menu{-120, -10, &Store::SelectionMode, 241, 251, 243, std::nullopt});
}

void CopyMethodMenu(Platform& p, Store& s, UiState& ui) {
  RunMenu<kCopyRows>(p, s, ui, Menu{-120, 10, &Store::CopyMethod, 265, 275, 266, std::nullopt});
}

// This list alone closes with the pointer 19 pixels below its corner.
void PasteMethodMenu(Platform& p, Store& s, UiState& ui) {
  RunMenu<kPasteRows>(p, s, ui, Menu{-120, 20, &Store::PasteMethod, 288, 298, 289, 20 + 268});
}

}  // namespace relivox
