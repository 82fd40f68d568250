#pragma once
// The speaker's sound as an audio driver captured it to a file: 16-bit
// signed mono samples, split into the tones that were played and the
// silences between them.
//
// The speaker is a square wave of whole-hertz frequencies that takes a new
// frequency at any sample and keeps its phase: the half cycle a change falls
// in is partly of either tone, and every other one is a whole half cycle of
// its tone. So the lengths of the half cycles between the wave's zero
// crossings tell each tone's frequency exactly, and, to a half cycle, where
// one tone ends and the next begins.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace klopf_test {

// Native byte order, as the driver writes them; empty when unreadable.
std::vector<std::int16_t> read_samples(const std::filesystem::path& file);

struct SoundPart {
  int frequency = 0;                  // 0: silence
  std::size_t start = 0, length = 0;  // in samples
  int half_cycles = 0;
};

// The sound from the first sample to the last, in parts: each tone one
// part, each silence (samples below the wave's full level) one part.
std::vector<SoundPart> split_into_tones(const std::vector<std::int16_t>& samples, int sample_rate);

// The parts as "FREQ@START_MS+LENGTH_MS" ("0" for silence), for messages.
std::string describe(const std::vector<SoundPart>& parts, int sample_rate);

}  // namespace klopf_test
