#pragma once
// The window device's timing as the benchmarks collect it: the device's
// timing observer (devices/timing_observer.h), keeping every figure in fixed
// arrays, so that the audio thread never allocates.
#include <atomic>
#include <cstddef>

#include "devices/timing_observer.h"

namespace klopf_bench {

class WindowTimings final : public platform::TimingObserver {
 public:
  static constexpr std::size_t capacity = 8192;

  void key_to_frame(double milliseconds) override { add(key_to_frame_ms, key_to_frame_count, milliseconds); }
  void tone_to_stream(double milliseconds) override { add(tone_to_stream_ms, tone_to_stream_count, milliseconds); }
  void frame_presented() override { frames.fetch_add(1, std::memory_order_relaxed); }
  void audio_running() override { audio_is_running.store(true, std::memory_order_relaxed); }

  void reset() {
    key_to_frame_count = 0;
    tone_to_stream_count = 0;
    frames = 0;
  }

  double key_to_frame_ms[capacity] = {};
  std::atomic<std::size_t> key_to_frame_count{0};
  double tone_to_stream_ms[capacity] = {};
  std::atomic<std::size_t> tone_to_stream_count{0};
  std::atomic<std::size_t> frames{0};
  std::atomic<bool> audio_is_running{false};

 private:
  static void add(double* samples, std::atomic<std::size_t>& count, double value) {
    const std::size_t n = count.load(std::memory_order_relaxed);
    if (n >= capacity) return;
    samples[n] = value;
    count.store(n + 1, std::memory_order_release);
  }
};

}  // namespace klopf_bench
