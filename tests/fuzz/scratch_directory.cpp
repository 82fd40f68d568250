/*
 * Makes one temporary directory per process, on the first call of scratch_directory, and returns
 * the same path to later callers until static destruction removes it.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "fuzz/fuzz_targets.h"

namespace klopf_fuzz {
namespace {

std::filesystem::path make_scratch_directory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "klopf-fuzz-XXXXXX").string();
  // mkdtemp writes the final name over the six X characters in pattern itself.
  if (!::mkdtemp(pattern.data())) {
    std::perror("klopf fuzz: cannot make a scratch directory");
    std::abort();
  }
  return pattern;
}

// Removed with its files when the process ends normally.
struct ScratchDirectory {
  std::filesystem::path path = make_scratch_directory();
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::filesystem::path& scratch_directory() {
  static const ScratchDirectory directory;
  return directory.path;
}

}  // namespace klopf_fuzz
