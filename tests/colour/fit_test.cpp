// The fit on pictures whose answer is known: a picture made of the looks of given layer
// stacks is matched to those stacks, the order that made it is found again, and a kept order
// stays as given.
#include <gtest/gtest.h>

#include "colour/fit.h"

namespace relivox {
namespace {

const LayerPlan kLayers{0.08, 0.16};

// Black under red under white, red from layer 15 and white from 25; tops 12..40.
const std::vector<Filament> kFilaments = {
    {"black", {20, 20, 20}, 0.6}, {"red", {200, 48, 42}, 3.0}, {"white", {245, 245, 245}, 5.0}};
PaintPlan MadePlan() {
  PaintPlan plan;
  plan.order = {0, 1, 2};
  plan.swaps = {15, 25};
  plan.lowest = 12;
  plan.highest = 40;
  return plan;
}

// Every top from the first swap up, each a few times, as the picture's colours.
struct Picture {
  std::vector<float> rgb;
  std::vector<int> tops;
};
Picture StackPicture(const PaintPlan& plan) {
  const std::vector<LinearRgb> looks = StackLooks(plan, kFilaments, kLayers);
  Picture p;
  for (int repeat = 0; repeat < 3; ++repeat)
    for (int top = plan.swaps[0]; top <= plan.highest; ++top) {
      for (const double c : looks[top - plan.lowest]) p.rgb.push_back(float(c));
      p.tops.push_back(top);
    }
  return p;
}

TEST(Fit, LayersAreWholeFromTheFirstLayerUp) {
  EXPECT_DOUBLE_EQ(kLayers.Top(0), 0);
  EXPECT_DOUBLE_EQ(kLayers.Top(1), 0.16);
  EXPECT_DOUBLE_EQ(kLayers.Top(12), 1.04);
  EXPECT_EQ(kLayers.LayerAt(0.05), 1);
  EXPECT_EQ(kLayers.LayerAt(1.0), 12);  // 0.96 and 1.04 are as near: the higher
  EXPECT_EQ(kLayers.LayerAt(1.03), 12);
  for (int layer = 1; layer < 60; ++layer) EXPECT_EQ(kLayers.LayerAt(kLayers.Top(layer)), layer);
}

TEST(Fit, TheLookOfAStackFollowsItsSlabs) {
  const std::vector<LinearRgb> looks = StackLooks(MadePlan(), kFilaments, kLayers);
  ASSERT_EQ(looks.size(), 29u);
  EXPECT_EQ(looks[0], kFilaments[0].Linear());  // the base alone: black
  EXPECT_EQ(looks[14 - 12], kFilaments[0].Linear());
  // Top 24: red from the bottom of layer 15 (1.20 mm) to the top of 24 (2.00 mm) over black.
  const LinearRgb red = OverSlab(kFilaments[0].Linear(), kFilaments[1], 0.8);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(looks[24 - 12][k], red[k], 1e-12);
  // Top 40: all of that red, and white from 2.00 mm to 3.28 mm over it.
  const LinearRgb white = OverSlab(red, kFilaments[2], 1.28);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(looks[40 - 12][k], white[k], 1e-12);
}

TEST(Fit, APictureOfStackLooksIsMatchedToThoseStacks) {
  const PaintPlan plan = MadePlan();
  const Picture p = StackPicture(plan);
  const PaintFit assigned = AssignLayers(p.rgb, plan, kFilaments, kLayers, 2);
  EXPECT_EQ(assigned.layers, p.tops);
  EXPECT_LT(assigned.meanDifference, 1e-3);
  EXPECT_LT(MeanDifference(p.rgb, p.tops, plan, kFilaments, kLayers), 1e-3);

  // The whole fit finds the swaps that made the picture.
  FitOptions options;
  options.keepOrder = true;
  const PaintFit fit = FitPaint(p.rgb, kFilaments, kLayers, plan.lowest, plan.highest, options);
  EXPECT_EQ(fit.plan.order, plan.order);
  EXPECT_EQ(fit.plan.swaps, plan.swaps) << fit.plan.swaps[0] << " " << fit.plan.swaps[1];
  EXPECT_EQ(fit.layers, p.tops);
  EXPECT_LT(fit.meanDifference, 1e-3);
}

TEST(Fit, TheOrderThatMadeThePictureIsFoundAndAKeptOrderStays) {
  const Picture p = StackPicture(MadePlan());
  // The same filaments listed white, black, red.
  const std::vector<Filament> listed = {kFilaments[2], kFilaments[0], kFilaments[1]};
  const PaintFit free = FitPaint(p.rgb, listed, kLayers, 12, 40);
  EXPECT_EQ(free.plan.order, (std::vector<int>{1, 2, 0}));
  EXPECT_LT(free.meanDifference, 1e-3);

  FitOptions keep;
  keep.keepOrder = true;
  const PaintFit kept = FitPaint(p.rgb, listed, kLayers, 12, 40, keep);
  EXPECT_EQ(kept.plan.order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(kept.plan.swaps.size(), 2u);
  EXPECT_GT(kept.meanDifference, 1);

  // The plain mapping also keeps the order given, its swaps evenly spaced.
  const std::vector<float> grey(p.tops.size(), 0.5f);
  const PaintFit plain = PlainPaint(grey, p.rgb, listed, kLayers, 12, 40);
  EXPECT_EQ(plain.plan.order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(plain.plan.swaps, (std::vector<int>{21, 31}));
  EXPECT_EQ(plain.layers, std::vector<int>(p.tops.size(), 26));
}

TEST(Fit, SwapsStayWithinTheLayersOnAFlatPicture) {
  // One colour everywhere and more filaments than one needs: still a valid plan.
  std::vector<float> rgb;
  for (int v = 0; v < 50; ++v) rgb.insert(rgb.end(), {0.3f, 0.2f, 0.1f});
  const PaintFit fit = FitPaint(rgb, kFilaments, kLayers, 12, 14);
  ASSERT_GE(fit.plan.order.size(), 2u);
  ASSERT_LE(fit.plan.order.size(), 3u);
  int previous = fit.plan.lowest;
  for (const int swap : fit.plan.swaps) {
    EXPECT_GT(swap, previous);
    EXPECT_LE(swap, fit.plan.highest);
    previous = swap;
  }
  for (const int top : fit.layers) EXPECT_TRUE(top >= 12 && top <= 14);
}

}  // namespace
}  // namespace relivox
