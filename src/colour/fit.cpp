#include "colour/fit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numeric>
#include <thread>

namespace relivox {

int LayerPlan::LayerAt(double mm) const {
  if (mm <= firstLayer) return 1;
  return 1 + int(std::lround((mm - firstLayer) / layerHeight));
}

std::vector<LinearRgb> StackLooks(const PaintPlan& plan, const std::vector<Filament>& filaments,
                                  const LayerPlan& layers) {
  std::vector<LinearRgb> looks;
  const size_t k = plan.order.size();
  for (int top = plan.lowest; top <= plan.highest; ++top) {
    // The bottom filament is opaque; each later one is a slab from its first layer's bottom
    // up to the top or to the next swap.
    LinearRgb look = filaments[plan.order[0]].Linear();
    const double z = layers.Top(top);
    for (size_t i = 1; i < k; ++i) {
      const double from = layers.Top(plan.swaps[i - 1] - 1);
      const double to = i + 1 < k ? std::min(z, layers.Top(plan.swaps[i] - 1)) : z;
      if (to > from) look = OverSlab(look, filaments[plan.order[i]], to - from);
    }
    looks.push_back(look);
  }
  return looks;
}

namespace {

Lab LabAt(const std::vector<float>& rgb, size_t v) { return LabOf({rgb[3 * v], rgb[3 * v + 1], rgb[3 * v + 2]}); }

int ThreadCount(int asked) {
  return asked > 0 ? asked : std::max(1, int(std::thread::hardware_concurrency()));
}

// Runs body(i) for i in 0..count on up to `threads` threads of the pool.
void ForEachShared(size_t count, int threads, WorkPool* pool, const std::function<void(size_t)>& body) {
  std::atomic<size_t> next{0};
  RunShared(pool, std::min<int>(threads, int(count)), [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) body(i);
  });
}

// The picture's colours as a few hundred weighted representatives: the vertices are binned on
// a 32-level sRGB cube, and the bins are split by weighted medians along their widest CIELAB
// axis (median cut) into at most `count` groups, each standing for its mean.
struct Representatives {
  std::vector<Lab> colours;
  std::vector<double> weights;
};

Representatives Represent(const std::vector<float>& rgb, size_t count) {
  const size_t vertices = rgb.size() / 3;
  std::vector<double> binWeight(32768, 0.0);
  std::vector<LinearRgb> binSum(32768, LinearRgb{});
  for (size_t v = 0; v < vertices; ++v) {
    const auto bytes = SrgbBytesOf({rgb[3 * v], rgb[3 * v + 1], rgb[3 * v + 2]});
    const size_t bin = size_t(bytes[0] >> 3) << 10 | size_t(bytes[1] >> 3) << 5 | size_t(bytes[2] >> 3);
    binWeight[bin] += 1;
    for (int k = 0; k < 3; ++k) binSum[bin][k] += rgb[3 * v + k];
  }
  std::vector<Lab> labs;
  std::vector<double> weights;
  for (size_t b = 0; b < binWeight.size(); ++b) {
    if (binWeight[b] == 0) continue;
    const double n = binWeight[b];
    labs.push_back(LabOf({binSum[b][0] / n, binSum[b][1] / n, binSum[b][2] / n}));
    weights.push_back(n);
  }
  std::vector<size_t> index(labs.size());
  std::iota(index.begin(), index.end(), 0);
  struct Box {
    size_t begin, end;
    int axis;
    double score;
  };
  auto measure = [&](size_t begin, size_t end) {
    Box box{begin, end, 0, 0};
    double weight = 0;
    for (size_t i = begin; i < end; ++i) weight += weights[index[i]];
    for (int a = 0; a < 3; ++a) {
      double lo = 1e9, hi = -1e9;
      for (size_t i = begin; i < end; ++i) lo = std::min(lo, labs[index[i]][a]), hi = std::max(hi, labs[index[i]][a]);
      const double score = end - begin > 1 ? (hi - lo) * std::sqrt(weight) : -1;
      if (score > box.score || a == 0) box.axis = a, box.score = score;
    }
    return box;
  };
  std::vector<Box> boxes;
  if (!labs.empty()) boxes.push_back(measure(0, labs.size()));
  while (boxes.size() < count) {
    auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.score < b.score; });
    if (widest->score <= 0) break;
    const Box box = *widest;
    std::sort(index.begin() + box.begin, index.begin() + box.end,
              [&](size_t a, size_t b) { return labs[a][box.axis] < labs[b][box.axis]; });
    double total = 0, run = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += weights[index[i]];
    size_t cut = box.begin + 1;
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
      run += weights[index[i]];
      cut = i + 1;
      if (run >= total / 2) break;
    }
    *widest = measure(box.begin, cut);
    boxes.push_back(measure(cut, box.end));
  }
  Representatives out;
  for (const Box& box : boxes) {
    Lab mean{};
    double weight = 0;
    for (size_t i = box.begin; i < box.end; ++i) {
      const double w = weights[index[i]];
      for (int a = 0; a < 3; ++a) mean[a] += w * labs[index[i]][a];
      weight += w;
    }
    for (double& m : mean) m /= weight;
    out.colours.push_back(mean);
    out.weights.push_back(weight);
  }
  return out;
}

std::vector<Lab> LooksInLab(const PaintPlan& plan, const std::vector<Filament>& filaments, const LayerPlan& layers) {
  std::vector<Lab> labs;
  for (const LinearRgb& look : StackLooks(plan, filaments, layers)) labs.push_back(LabOf(look));
  return labs;
}

// The weighted mean of each representative's difference from its nearest look.
double Cost(const PaintPlan& plan, const std::vector<Filament>& filaments, const LayerPlan& layers,
            const Representatives& reps) {
  const std::vector<Lab> looks = LooksInLab(plan, filaments, layers);
  double sum = 0, weight = 0;
  for (size_t r = 0; r < reps.colours.size(); ++r) {
    double best = 1e9;
    for (const Lab& look : looks) best = std::min(best, Ciede2000(reps.colours[r], look));
    sum += reps.weights[r] * best;
    weight += reps.weights[r];
  }
  return weight > 0 ? sum / weight : 0;
}

// Swaps spread evenly between the base and the top.
std::vector<int> EvenSwaps(size_t filaments, int lowest, int highest) {
  std::vector<int> swaps;
  const double span = highest - lowest;
  for (size_t i = 1; i < filaments; ++i)
    swaps.push_back(lowest + std::max(int(i), int(std::lround(span * double(i) / double(filaments)))));
  for (size_t i = swaps.size(); i-- > 0;)  // keep them increasing and within the top
    swaps[i] = std::min(swaps[i], i + 1 < swaps.size() ? swaps[i + 1] - 1 : highest);
  return swaps;
}

// Whether the swaps rise strictly within lowest + 1..highest.
bool Valid(const PaintPlan& plan) {
  int previous = plan.lowest;
  for (const int swap : plan.swaps) {
    if (swap <= previous || swap > plan.highest) return false;
    previous = swap;
  }
  return true;
}

// The swap layers for a given order: from `start` (even spacing when it does not fit the
// order), by halving steps, each swap alone and each run of swaps from one to the first or to
// the last moves while that lowers the cost (a run moves the slabs above or below it
// together, which one swap alone cannot). A start taken over from a near order begins with
// small steps.
double FitSwaps(PaintPlan& plan, const std::vector<Filament>& filaments, const LayerPlan& layers,
                const Representatives& reps, const std::vector<int>& start = {}) {
  plan.swaps = start;
  const bool warm = plan.swaps.size() + 1 == plan.order.size() && Valid(plan);
  if (!warm) plan.swaps = EvenSwaps(plan.order.size(), plan.lowest, plan.highest);
  double cost = Cost(plan, filaments, layers, reps);
  const int span = plan.highest - plan.lowest, n = int(plan.swaps.size());
  auto attempt = [&](int first, int last, int delta) {
    PaintPlan moved = plan;
    for (int i = first; i <= last; ++i) moved.swaps[i] += delta;
    if (!Valid(moved)) return false;
    const double c = Cost(moved, filaments, layers, reps);
    if (c + 1e-9 >= cost) return false;
    cost = c;
    plan = std::move(moved);
    return true;
  };
  for (int step = warm ? 2 : std::max(1, span / 8); step >= 1; step /= 2) {
    for (bool moved = true; moved;) {
      moved = false;
      for (int i = 0; i < n; ++i)
        for (const int delta : {-step, step}) {
          moved = attempt(i, i, delta) || moved;
          if (i < n - 1) moved = attempt(i, n - 1, delta) || moved;
          if (i > 0) moved = attempt(0, i, delta) || moved;
        }
    }
  }
  return cost;
}

double Luminance(const Filament& f) {
  const LinearRgb c = f.Linear();
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

}  // namespace

double MeanDifference(const std::vector<float>& linearRgb, const std::vector<int>& tops, const PaintPlan& plan,
                      const std::vector<Filament>& filaments, const LayerPlan& layers) {
  const std::vector<Lab> looks = LooksInLab(plan, filaments, layers);
  double sum = 0;
  for (size_t v = 0; v < tops.size(); ++v)
    sum += Ciede2000(LabAt(linearRgb, v), looks[std::clamp(tops[v], plan.lowest, plan.highest) - plan.lowest]);
  return tops.empty() ? 0 : sum / double(tops.size());
}

PaintFit AssignLayers(const std::vector<float>& linearRgb, const PaintPlan& plan,
                      const std::vector<Filament>& filaments, const LayerPlan& layers, int threads, WorkPool* pool) {
  PaintFit fit;
  fit.plan = plan;
  const std::vector<Lab> looks = LooksInLab(plan, filaments, layers);
  const size_t vertices = linearRgb.size() / 3;
  fit.layers.assign(vertices, plan.lowest);
  constexpr size_t kChunk = 4096;
  const size_t chunks = (vertices + kChunk - 1) / kChunk;
  std::vector<double> sums(chunks, 0.0);
  ForEachShared(chunks, ThreadCount(threads), pool, [&](size_t c) {
    for (size_t v = c * kChunk; v < std::min(vertices, (c + 1) * kChunk); ++v) {
      const Lab target = LabAt(linearRgb, v);
      double best = 1e9;
      for (size_t l = 0; l < looks.size(); ++l)
        if (const double d = Ciede2000(target, looks[l]); d < best) {
          best = d;
          fit.layers[v] = plan.lowest + int(l);
        }
      sums[c] += best;
    }
  });
  fit.meanDifference = vertices ? std::accumulate(sums.begin(), sums.end(), 0.0) / double(vertices) : 0;
  return fit;
}

// Enough groups of the picture's colours that the search's cost follows the mean over every
// vertex closely (the fit's result is measured on every vertex).
constexpr size_t kRepresentatives = 128;

PaintFit FitPaint(const std::vector<float>& linearRgb, const std::vector<Filament>& filaments,
                  const LayerPlan& layers, int lowest, int highest, const FitOptions& options) {
  const int threads = ThreadCount(options.threads);
  const Representatives reps = Represent(linearRgb, kRepresentatives);
  // At most one filament more than there are layers to swap at.
  const size_t most = std::min(filaments.size(), size_t(std::max(0, highest - lowest)) + 1);
  struct Candidate {
    PaintPlan plan;
    double cost = 1e9;
  };
  struct Trial {
    std::vector<int> order, start;  // the start of its swaps: a near order's, or none
  };
  auto evaluate = [&](const std::vector<Trial>& trials) {
    std::vector<Candidate> out(trials.size());
    ForEachShared(trials.size(), threads, options.pool, [&](size_t i) {
      out[i].plan.order = trials[i].order;
      out[i].plan.lowest = lowest;
      out[i].plan.highest = highest;
      out[i].cost = FitSwaps(out[i].plan, filaments, layers, reps, trials[i].start);
    });
    return out;
  };
  std::vector<int> given(filaments.size());
  std::iota(given.begin(), given.end(), 0);
  Candidate best;
  if (options.keepOrder || filaments.size() < 2) {
    given.resize(most);
    best = evaluate({{given, {}}})[0];
  } else {
    // From darkest to lightest (a light filament over a dark one gives the shades between),
    // and the order given; then moves that drop, add or exchange filaments while one helps.
    std::vector<int> dark = given;
    std::stable_sort(dark.begin(), dark.end(),
                     [&](int a, int b) { return Luminance(filaments[a]) < Luminance(filaments[b]); });
    dark.resize(most);
    given.resize(most);
    std::vector<Trial> trials = {{dark, {}}, {given, {}}};
    std::vector<std::vector<int>> seen;
    for (int round = 0; round < 6 && !trials.empty(); ++round) {
      for (const Candidate& c : evaluate(trials))
        if (c.cost < best.cost - 1e-9) best = c;
      for (const Trial& t : trials) seen.push_back(t.order);
      trials.clear();
      auto offer = [&](std::vector<int> order, std::vector<int> start) {
        if (order.size() < 2 || order.size() > most) return;
        if (std::find(seen.begin(), seen.end(), order) != seen.end()) return;
        for (const Trial& t : trials)
          if (t.order == order) return;
        trials.push_back({std::move(order), std::move(start)});
      };
      const std::vector<int>& from = best.plan.order;
      const std::vector<int>& swaps = best.plan.swaps;
      for (size_t i = 0; i < from.size(); ++i) {
        // Without filament i its neighbours meet where it began (the one above takes over).
        std::vector<int> dropped = from, fewer = swaps;
        dropped.erase(dropped.begin() + long(i));
        fewer.erase(fewer.begin() + long(i == 0 ? 0 : i - 1));
        offer(dropped, fewer);
        if (i + 1 < from.size()) {
          std::vector<int> exchanged = from;
          std::swap(exchanged[i], exchanged[i + 1]);
          offer(exchanged, swaps);
        }
      }
      for (size_t f = 0; f < filaments.size(); ++f) {
        if (std::find(from.begin(), from.end(), int(f)) != from.end()) continue;
        for (size_t at = 0; at <= from.size(); ++at) {
          std::vector<int> added = from;
          added.insert(added.begin() + long(at), int(f));
          offer(added, {});
        }
      }
    }
  }
  return AssignLayers(linearRgb, best.plan, filaments, layers, threads, options.pool);
}

PaintFit PlainPaint(const std::vector<float>& brightness, const std::vector<float>& linearRgb,
                    const std::vector<Filament>& filaments, const LayerPlan& layers, int lowest, int highest) {
  PaintFit fit;
  fit.plan.lowest = lowest;
  fit.plan.highest = highest;
  for (size_t i = 0; i < filaments.size() && int(i) <= highest - lowest; ++i) fit.plan.order.push_back(int(i));
  fit.plan.swaps = EvenSwaps(fit.plan.order.size(), lowest, highest);
  for (const float b : brightness)
    fit.layers.push_back(lowest + int(std::lround(std::clamp(double(b), 0.0, 1.0) * (highest - lowest))));
  fit.meanDifference = MeanDifference(linearRgb, fit.layers, fit.plan, filaments, layers);
  return fit;
}

}  // namespace relivox
