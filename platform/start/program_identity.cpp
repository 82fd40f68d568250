/*
 * Keeps the name in a fixed buffer, so that even the fatal signal handler can read it without
 * allocating.
 */
#include "start/program_identity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

char name[64] = "program";

}  // namespace

void set_program_name(const char* argv0) {
  if (!argv0) return;
  const char* slash = std::strrchr(argv0, '/');
  std::snprintf(name, sizeof name, "%s", slash ? slash + 1 : argv0);
}

const char* program_name() { return name; }

void refuse_setting(std::string_view message) {
  // A string_view need not end in a null, hence the explicit length.
  std::fprintf(stderr, "%s: %.*s\n", name, static_cast<int>(message.size()), message.data());
  std::exit(2);
}

}  // namespace platform
