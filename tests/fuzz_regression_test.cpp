// Every input the fuzzers keep, replayed through the fuzz targets' own entry
// points in the ordinary build: the seed corpus, which reaches deep into each
// format, and every input that once found a fault (tests/fuzz/crashes), so
// no fault comes back unnoticed.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/fuzz_targets.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  std::string (*entry)(klopf_fuzz::Input);
};

// clang-format off
const Target targets[] = {
    {"driver_file", klopf_fuzz::driver_file},
    {"font_file", klopf_fuzz::font_file},
    {"headless_script", klopf_fuzz::headless_script},
    {"line_input", klopf_fuzz::line_input},
    {"terminal_input", klopf_fuzz::terminal_input},
};
// clang-format on

std::vector<fs::path> kept_inputs(const std::string& kind, const std::string& target) {
  std::vector<fs::path> files;
  const fs::path directory = fs::path(KLOPF_FUZZ_DIR) / kind / target;
  if (!fs::is_directory(directory)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  }
  return files;
}

class FuzzRegression : public testing::TestWithParam<Target> {};

TEST_P(FuzzRegression, KeptInputsAreHandledCleanly) {
  const std::vector<fs::path> corpus = kept_inputs("corpus", GetParam().name);
  ASSERT_FALSE(corpus.empty()) << "no seed corpus for " << GetParam().name;
  std::vector<fs::path> inputs = corpus;
  for (const fs::path& crash : kept_inputs("crashes", GetParam().name)) inputs.push_back(crash);
  for (const fs::path& file : inputs) {
    const std::vector<std::uint8_t> bytes = klopf_test::read_bytes(file);
    EXPECT_EQ(GetParam().entry(bytes), "") << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression, testing::ValuesIn(targets),
                         [](const testing::TestParamInfo<Target>& tested) { return std::string(tested.param.name); });

}  // namespace
