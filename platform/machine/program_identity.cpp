#include "machine/program_identity.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/printable_text.h"

namespace platform {
namespace {

char name[256] = "program";
// Characters of the name kept: enough for any real one, and its escaped
// form (four bytes a character at most) fits `name`.
constexpr std::size_t max_name_characters = 60;

}  // namespace

void set_program_name(const char* argv0) {
  if (!argv0) return;
  const char* slash = std::strrchr(argv0, '/');
  // Shown in every message: a name with control characters shows them escaped.
  std::snprintf(name, sizeof name, "%s", printable_text(slash ? slash + 1 : argv0, max_name_characters).c_str());
}

const char* program_name() { return name; }

std::filesystem::path program_directory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::filesystem::path(std::string(path, static_cast<std::size_t>(length))).parent_path();
}

void refuse_setting(std::string_view message) {
  std::fprintf(stderr, "%s: %.*s\n", name, static_cast<int>(message.size()), message.data());
  std::exit(2);
}

}  // namespace platform
