#pragma once
// A benchmark of the real programs that failed once fails its later
// repetitions too, for the same reason: Google Benchmark (1.7) crashes
// summing up repetitions when the first failed and a later one did not.
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

namespace bench {

class StickyFailure {
 public:
  // True (and the repetition skipped) after an earlier failure.
  bool failed_before(benchmark::State& state) const {
    if (reason_.empty()) return false;
    state.SkipWithError(reason_.c_str());
    return true;
  }
  void fail(benchmark::State& state, std::string reason) {
    reason_ = std::move(reason);
    state.SkipWithError(reason_.c_str());
  }

 private:
  std::string reason_;
};

}  // namespace bench
