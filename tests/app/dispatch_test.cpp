/*
 * Checks the panel's control rectangles pair by pair for shared pixels, expects an 18-character
 * hint label for each control and model tool, and probes the model area's edges.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include "ui/hint.h"

namespace relivox {
namespace {

TEST(Dispatch, PanelControlsDoNotOverlapAndAllNameTheirHint) {
  auto controls = PanelControls();
  ASSERT_EQ(controls.size(), 36u);
  for (size_t a = 0; a < controls.size(); ++a) {
    const PanelControl& c = controls[a];
    EXPECT_EQ(HintLabel(c.hint).size(), 18u) << "control " << a + 1;
    for (size_t b = a + 1; b < controls.size(); ++b) {
      const PanelControl& d = controls[b];
      // Both corners count as inside: where the rows meet, x 10 to 20 overlaps 20 to 30 but not 21
      // to 30.
      bool overlap = c.x1 <= d.x2 && d.x1 <= c.x2 && c.y1 <= d.y2 && d.y1 <= c.y2;
      EXPECT_FALSE(overlap) << "controls " << a + 1 << " and " << b + 1;
    }
  }
  for (const ModelTool& t : ModelTools()) EXPECT_EQ(HintLabel(t.hint).size(), 18u) << t.toolMode;
}

TEST(Dispatch, ModelAreaBounds) {
  // The first two points are opposite corners, both inside; each later one lies one pixel beyond a
  // different side.
  EXPECT_TRUE(InModelArea(105, 1));
  EXPECT_TRUE(InModelArea(529, 453));
  EXPECT_FALSE(InModelArea(104, 200));
  EXPECT_FALSE(InModelArea(530, 200));
  EXPECT_FALSE(InModelArea(300, 0));
  EXPECT_FALSE(InModelArea(300, 454));
}

}  // namespace
}  // namespace relivox
