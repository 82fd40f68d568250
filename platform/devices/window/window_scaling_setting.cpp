#include "devices/window/window_scaling_setting.h"

#include <cstdlib>

namespace platform {
namespace {

struct Named {
  std::string_view name;
  WindowScaling scaling;
};

constexpr Named names[] = {
    {"sharp", WindowScaling::sharp},
    {"whole", WindowScaling::whole},
};

}  // namespace

std::optional<WindowScaling> window_scaling_from_name(std::string_view name) {
  if (name.empty()) return WindowScaling::sharp;
  for (const Named& named : names) {
    if (named.name == name) return named.scaling;
  }
  return std::nullopt;
}

std::string accepted_window_scaling_names() {
  std::string accepted;
  for (const Named& named : names) {
    if (!accepted.empty()) accepted += ", ";
    accepted += named.name;
  }
  return accepted;
}

std::optional<WindowScaling> chosen_window_scaling() {
  const char* value = std::getenv(window_scaling_variable);
  return window_scaling_from_name(value ? value : "");
}

}  // namespace platform
