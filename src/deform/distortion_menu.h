// The distortion method menu: the tall pop-up list beside the panel that chooses the
// distort tool's method, a region distortion or one of the free brushes.
#pragma once

#include <span>
#include <string_view>

#include "model/store.h"
#include "platform/platform.h"
#include "ui/method_list.h"
#include "ui/ui_state.h"

namespace relivox {

struct DistortionMenuRow {
  std::string_view label;   // as the menu shows it, 11 characters
  std::string_view method;  // the DistortionMethod it sets; "" for the separator
  std::string_view timing;  // the DistortionTiming it sets
};

// The 27 rows in menu order: six free brushes, the separator, the twenty region methods.
std::span<const DistortionMenuRow> DistortionMenuRows();
// The list as it opens: card (55, 189)-(150, 465), highlight on row 10, closing at (55, 308).
MethodListLook DistortionMenuLook();

// The field's action: the menu, then the field shows DistortionMethod again.
void DistortionMenuAction(Platform& p, Store& s, UiState& ui);

}  // namespace relivox
