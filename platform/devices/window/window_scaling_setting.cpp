#include "devices/window/window_scaling_setting.h"

#include <cstdlib>

#include "devices/named_values.h"

namespace platform {
namespace {

constexpr NamedValue<WindowScaling> names[] = {
    {"sharp", WindowScaling::sharp},
    {"whole", WindowScaling::whole},
};

}  // namespace

std::optional<WindowScaling> window_scaling_from_name(std::string_view name) {
  if (name.empty()) return WindowScaling::sharp;
  return value_named<WindowScaling>(names, name);
}

std::string accepted_window_scaling_names() { return names_of<WindowScaling>(names); }

std::optional<WindowScaling> chosen_window_scaling() {
  const char* value = std::getenv(window_scaling_variable);
  return window_scaling_from_name(value ? value : "");
}

}  // namespace platform
