#include "support/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace klopf_test {
namespace {

// More candidates than this for one half cycle means a frequency near half
// the sample rate, above the speaker's 10 kHz; it is then only estimated.
// Wrong candidates fail within a few half cycles, so many are cheap.
constexpr int most_candidates = 20000;

struct HalfCycle {
  std::size_t start = 0;
  int length = 0;
};

// A wave of one frequency whose phase at the start is not known: the
// progress at the start of its first whole half cycle, p0 in [0, 2f), is
// narrowed with every half cycle it is held to. With progress growing by 2f
// a sample, a half cycle ends at the first sample that takes the progress
// to the sample rate, so after m half cycles of s samples in all the
// progress p0 + 2f s - m rate lies in [0, 2f). A half cycle cut short (by a
// stop) only has to stay below its end.
class WaveFit {
 public:
  WaveFit(int frequency, int sample_rate) : step_(2LL * frequency), rate_(sample_rate), high_(step_) {}
  bool take(int length, bool may_be_cut_short) {
    samples_ += length;
    ++half_cycles_;
    const long long offset = half_cycles_ * rate_ - step_ * samples_;  // p0 must be >= offset, < offset + step
    const long long low = may_be_cut_short ? low_ : std::max(low_, offset);
    const long long high = std::min(high_, offset + step_);
    if (low >= high) return false;
    low_ = low;
    high_ = high;
    return true;
  }

 private:
  long long step_, rate_;
  long long low_ = 0, high_;
  long long samples_ = 0, half_cycles_ = 0;
};

// The frequencies with a whole half cycle of `length` samples at some phase:
// between rate / (2 (length + 1)) and rate / (2 (length - 1)).
std::pair<int, int> frequencies_with_half_cycle(int length, int sample_rate) {
  if (length <= 1) return {sample_rate / 4, sample_rate / 2};
  const int lowest = std::max(1, sample_rate / (2 * (length + 1)));
  const int highest = sample_rate / (2 * (length - 1)) + 1;
  return {lowest, std::min(highest, sample_rate / 2)};
}

// Splits one stretch of sound into the fewest tones. A tone's first half
// cycle is partly of the tone before (the frequency changes at any sample,
// keeping the phase), and the stretch's last one may be cut short by a
// stop; every other half cycle follows the tone's wave exactly. A tone that
// fits half cycles i..k fits i+1..k too, so taking the longest tone at each
// step gives the fewest.
void split_stretch(const std::vector<HalfCycle>& cycles, int sample_rate, std::vector<SoundPart>& parts) {
  const std::size_t n = cycles.size();
  auto estimate = [&](const HalfCycle& cycle) {
    return static_cast<int>(std::lround(sample_rate / (2.0 * cycle.length)));
  };
  for (std::size_t i = 0; i < n;) {
    std::size_t end = i + 1;
    std::vector<int> best;  // the frequencies that reach `end`
    if (i + 1 < n) {
      const auto [lowest, highest] = frequencies_with_half_cycle(cycles[i + 1].length, sample_rate);
      if (highest - lowest < most_candidates) {
        for (int frequency = lowest; frequency <= highest; ++frequency) {
          WaveFit fit(frequency, sample_rate);
          std::size_t k = i + 1;
          while (k < n && fit.take(cycles[k].length, k + 1 == n)) ++k;
          if (k <= i + 1) continue;
          if (k > end) best.clear();
          if (k >= end) {
            end = k;
            best.push_back(frequency);
          }
        }
      }
    }
    SoundPart part;
    // The middle one of those that fit equally far.
    part.frequency = best.empty() ? estimate(cycles[i]) : best[best.size() / 2];
    part.start = cycles[i].start;
    part.length = cycles[end - 1].start + static_cast<std::size_t>(cycles[end - 1].length) - part.start;
    part.half_cycles = static_cast<int>(end - i);
    parts.push_back(part);
    i = end;
  }
}

}  // namespace

std::vector<std::int16_t> read_samples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
  return samples;
}

std::vector<SoundPart> split_into_tones(const std::vector<std::int16_t>& samples, int sample_rate) {
  std::vector<SoundPart> parts;
  int full = 0;
  for (std::int16_t s : samples) full = std::max(full, std::abs(static_cast<int>(s)));
  // -1, 0 or +1: the wave's low or high level, or anything between (silence,
  // or the ramp down after a tone).
  auto level_at = [&](std::size_t i) {
    const int s = samples[i];
    return full > 0 && s == full ? 1 : full > 0 && s == -full ? -1 : 0;
  };
  std::vector<HalfCycle> cycles;
  auto end_stretch = [&] {
    split_stretch(cycles, sample_rate, parts);
    cycles.clear();
  };
  for (std::size_t i = 0; i < samples.size();) {
    const int level = level_at(i);
    std::size_t end = i + 1;
    while (end < samples.size() && level_at(end) == level) ++end;
    if (level != 0) {
      cycles.push_back({i, static_cast<int>(end - i)});
    } else {
      end_stretch();
      if (!parts.empty() && parts.back().frequency == 0) {
        parts.back().length += end - i;
      } else {
        parts.push_back({0, i, end - i, 0});
      }
    }
    i = end;
  }
  end_stretch();
  return parts;
}

std::string describe(const std::vector<SoundPart>& parts, int sample_rate) {
  std::ostringstream out;
  for (const SoundPart& part : parts) {
    const auto rate = static_cast<std::size_t>(sample_rate);
    out << part.frequency << "@" << part.start * 1000 / rate << "+" << part.length * 1000 / rate << " ";
  }
  return out.str();
}

}  // namespace klopf_test
