// Fuzz target: the driver-file loader. Every input is tried for every driver
// number and mode (valid or not), once as it is and once with its header's
// length and checksum made to fit, so that the mutations reach the driver
// blocks behind the checksum. Once through a file, the loader must agree with
// the parser.
#include <fstream>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "graphics/driver_file.h"

namespace klopf_fuzz {
namespace {

using platform::DriverFileStatus;

constexpr std::size_t header_size = 20;

// The input with its payload length and checksum fields set to match.
std::vector<std::uint8_t> with_fitting_header(Input bytes) {
  std::vector<std::uint8_t> fixed(bytes.begin(), bytes.end());
  if (fixed.size() < header_size) return fixed;
  const std::uint32_t length = static_cast<std::uint32_t>(fixed.size() - header_size);
  std::uint32_t sum = 0;
  for (std::size_t i = header_size; i < fixed.size(); ++i) sum += fixed[i];
  for (std::size_t i = 0; i < 4; ++i) {
    fixed[12 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    fixed[16 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
  }
  return fixed;
}

std::string check_mode(const platform::AdapterMode& mode) {
  const bool size_ok =
      mode.width >= 1 && mode.width <= platform::max_width && mode.height >= 1 && mode.height <= platform::max_height;
  const bool colours_ok = mode.colours == 2 || mode.colours == 4 || mode.colours == 16 || mode.colours == 256;
  bool palette_ok = true;
  for (std::uint8_t entry : mode.palette) palette_ok = palette_ok && entry < 16;
  if (size_ok && colours_ok && palette_ok) return {};
  return "accepted a mode of " + std::to_string(mode.width) + "x" + std::to_string(mode.height) + " with " +
         std::to_string(mode.colours) + " colours" + (palette_ok ? "" : " and a palette entry over 15");
}

std::string try_every_mode(Input bytes) {
  for (int driver = -1; driver <= 11; ++driver) {
    for (int mode = -1; mode <= 17; ++mode) {
      platform::AdapterMode out{};
      if (platform::parse_driver_file(bytes, driver, mode, out) != DriverFileStatus::ok) continue;
      if (std::string problem = check_mode(out); !problem.empty()) {
        return "driver " + std::to_string(driver) + " mode " + std::to_string(mode) + ": " + problem;
      }
    }
  }
  return {};
}

std::string loader_agrees(Input bytes) {
  const std::filesystem::path file = scratch_directory() / "EGAVGA.GFX";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return "cannot write " + file.string();
  }
  platform::AdapterMode parsed{}, loaded{};
  const DriverFileStatus expected = platform::parse_driver_file(bytes, 9, 2, parsed);
  const DriverFileStatus found = platform::find_driver_file("EGAVGA.GFX", scratch_directory().string(), 9, 2, loaded);
  if (found != expected) return "the loader and the parser disagree on the same bytes";
  if (found == DriverFileStatus::ok && (loaded.width != parsed.width || loaded.height != parsed.height))
    return "the loader read another mode than the parser";
  return {};
}

}  // namespace

std::string driver_file(Input bytes) {
  if (std::string problem = try_every_mode(bytes); !problem.empty()) return problem;
  const std::vector<std::uint8_t> fitted = with_fitting_header(bytes);
  if (std::string problem = try_every_mode(fitted); !problem.empty()) return "header fitted: " + problem;
  return loader_agrees(fitted);
}

}  // namespace klopf_fuzz

#ifdef KLOPF_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return klopf_fuzz::run_under_fuzzer(klopf_fuzz::driver_file, data, size);
}
#endif
