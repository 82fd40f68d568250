#pragma once
// The benchmarks that take seconds (windows, real programs) run three times,
// each run a benchmark of its own, NAME/run:1..3: a run that fails reports
// why and fails only itself, and the table shows the runs' minimum, median
// and maximum. (Google Benchmark's own repetitions cannot do that: version
// 1.7 crashes summing up repetitions when one failed and another did not.)
#include <initializer_list>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

namespace bench {

constexpr int runs = 3;

// Registers NAME/run:1..runs, set up by `configure`; returns true, for a
// static initialiser.
template <typename Function, typename Configure>
bool register_runs(const std::string& name, Function function, Configure configure) {
  for (int run = 1; run <= runs; ++run) {
    configure(benchmark::RegisterBenchmark((name + "/run:" + std::to_string(run)).c_str(), function));
  }
  return true;
}

// Once each (not repeated again by --benchmark_repetitions), timed as the
// benchmark says, in milliseconds.
inline void once_in_milliseconds(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// A program's runs and its peer's, once each in milliseconds, run for run:
// the peer's NAME/run:N just before the program's, so that both meet the
// same load. Returns true, for a static initialiser.
template <typename PeerFunction, typename Function>
bool register_runs_beside_peer(const std::string& peer_name, PeerFunction peer, const std::string& name,
                               Function function) {
  for (int run = 1; run <= runs; ++run) {
    const std::string suffix = "/run:" + std::to_string(run);
    once_in_milliseconds(benchmark::RegisterBenchmark((peer_name + suffix).c_str(), peer));
    once_in_milliseconds(benchmark::RegisterBenchmark((name + suffix).c_str(), function));
  }
  return true;
}

// The same with several peers, each run of theirs in the order given, just
// before the program's.
template <typename Function>
bool register_runs_beside_peers(std::initializer_list<std::pair<std::string, Function>> peers, const std::string& name,
                                Function function) {
  for (int run = 1; run <= runs; ++run) {
    const std::string suffix = "/run:" + std::to_string(run);
    for (const auto& [peer_name, peer] : peers) {
      once_in_milliseconds(benchmark::RegisterBenchmark((peer_name + suffix).c_str(), peer));
    }
    once_in_milliseconds(benchmark::RegisterBenchmark((name + suffix).c_str(), function));
  }
  return true;
}

}  // namespace bench
