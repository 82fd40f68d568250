#pragma once
// Small figures the benchmarks of the real programs report from their samples.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace bench {

template <typename TimePoint>
double ms_between(TimePoint from, TimePoint to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The nearest-rank percentile (p in 0..1) of `samples`; -1 when there are none.
inline double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return -1;
  std::sort(samples.begin(), samples.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(samples.size())));
  return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

}  // namespace bench
