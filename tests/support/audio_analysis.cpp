#include "support/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace klopf_test {
namespace {

// More candidates than this for one half cycle means a frequency near half
// the sample rate, which the speaker never plays; it is then only estimated.
constexpr int most_candidates = 256;

struct HalfCycle {
  std::size_t start = 0;
  int length = 0;
};

// The half cycles of a wave of `frequency` from a fresh start: each lasts
// until its progress (2 x frequency a sample) reaches the sample rate.
class WaveModel {
 public:
  WaveModel(int frequency, int sample_rate) : step_(2LL * frequency), rate_(sample_rate) {}
  int next_length() {
    const long long samples = (rate_ - progress_ + step_ - 1) / step_;
    progress_ += samples * step_ - rate_;
    return static_cast<int>(samples);
  }

 private:
  long long step_, rate_, progress_ = 0;
};

// The frequencies whose first half cycle from a fresh start is `length` samples.
std::pair<int, int> frequencies_starting_with(int length, int sample_rate) {
  if (length <= 1) return {sample_rate / 2, sample_rate / 2};
  const int lowest = (sample_rate + 2 * length - 1) / (2 * length);
  const int highest = (sample_rate + 2 * (length - 1) - 1) / (2 * (length - 1)) - 1;
  return {lowest, std::min(highest, sample_rate / 2)};
}

// Splits one stretch of sound into the fewest tones that each play their
// half cycles exactly as a wave started afresh does.
void split_stretch(const std::vector<HalfCycle>& cycles, int sample_rate, std::vector<SoundPart>& parts) {
  const std::size_t n = cycles.size();
  constexpr int unreached = std::numeric_limits<int>::max();
  std::vector<int> fewest(n + 1, unreached);
  struct Step {
    std::size_t from = 0;
    int frequency = 0;
  };
  std::vector<Step> came_by(n + 1);
  fewest[0] = 0;
  auto reach = [&](std::size_t from, std::size_t to, int frequency) {
    if (fewest[from] + 1 < fewest[to]) {
      fewest[to] = fewest[from] + 1;
      came_by[to] = {from, frequency};
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (fewest[i] == unreached) continue;
    const auto [lowest, highest] = frequencies_starting_with(cycles[i].length, sample_rate);
    if (highest < lowest || highest - lowest >= most_candidates) {
      // No whole-hertz wave starts so; keep the half cycle as a tone of its own.
      reach(i, i + 1, static_cast<int>(std::lround(sample_rate / (2.0 * cycles[i].length))));
      continue;
    }
    for (int frequency = lowest; frequency <= highest; ++frequency) {
      WaveModel model(frequency, sample_rate);
      for (std::size_t k = i; k < n && cycles[k].length == model.next_length(); ++k) reach(i, k + 1, frequency);
    }
  }
  std::vector<SoundPart> stretch;
  for (std::size_t end = n; end > 0; end = came_by[end].from) {
    const Step& step = came_by[end];
    SoundPart part;
    part.frequency = step.frequency;
    part.start = cycles[step.from].start;
    part.length = cycles[end - 1].start + static_cast<std::size_t>(cycles[end - 1].length) - part.start;
    part.half_cycles = static_cast<int>(end - step.from);
    stretch.push_back(part);
  }
  parts.insert(parts.end(), stretch.rbegin(), stretch.rend());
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
