#pragma once
// How the window scales the PC screen, as KLOPF_SCALE names it: sharp (the
// 4:3 area filled, whole multiples where they fill it, otherwise one smooth
// step down from the next whole multiple) or whole (whole multiples only,
// unsmoothed, letterboxed).
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class WindowScaling { sharp, whole };

// Nothing for a name that is neither; an empty name is sharp.
std::optional<WindowScaling> window_scaling_from_name(std::string_view name);
// "sharp, whole": for the error message on an unknown name.
std::string accepted_window_scaling_names();

// KLOPF_SCALE from the environment; nothing when it names neither.
std::optional<WindowScaling> chosen_window_scaling();
inline constexpr char window_scaling_variable[] = "KLOPF_SCALE";

}  // namespace platform
