#pragma once
// The fuzz targets' entry points. Each takes one input and returns what is
// wrong with how the code handled it (empty when all is well). The libFuzzer
// builds call them from LLVMFuzzerTestOneInput; the regression test replays
// the kept inputs through the same functions in the ordinary build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

namespace klopf_fuzz {

using Input = std::span<const std::uint8_t>;

// Driver file bytes (a .GFX file).
std::string driver_file(Input bytes);
// Font file bytes (a .CHR file).
std::string font_file(Input bytes);
// Headless script text.
std::string headless_script(Input bytes);
// Byte 0: which reads to make (bit set: read_integer, clear: read_line,
// cycled); byte 1: bit 0 graphics mode, bits 1-2 its size, bits 3-7 the
// cursor's row; byte 2: its column; the rest: the key stream.
std::string line_input(Input bytes);
// Byte 0: after how many bytes the terminal falls quiet (0: never); the
// rest: what the terminal sends (keys and answers).
std::string terminal_input(Input bytes);

// A directory of this process's own for files a target writes; removed at exit.
const std::filesystem::path& scratch_directory();

// The body of LLVMFuzzerTestOneInput: a finding stops the fuzzer with the
// reason, so the input is kept as a crash.
inline int run_under_fuzzer(std::string (*target)(Input), const std::uint8_t* data, std::size_t size) {
  const std::string problem = target(Input(data, size));
  if (!problem.empty()) {
    std::fprintf(stderr, "fuzz finding: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace klopf_fuzz
