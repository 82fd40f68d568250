#pragma once
// tmux keeps each pane's screen itself and hands a sequence on to the
// terminal it runs in only when it is wrapped ("Esc P tmux; ... Esc \",
// every Esc inside doubled), and only with its allow-passthrough option on.
// What the outer terminal answers comes back to the pane as typed bytes.
#include <string>
#include <string_view>

namespace platform {

// Appends `sequence` wrapped for tmux's passthrough.
void append_wrapped_for_tmux(std::string& out, std::string_view sequence);
std::string wrapped_for_tmux(std::string_view sequence);

// The first tmux with allow-passthrough, whose cells also keep the
// combining marks of kitty's image placeholders.
inline constexpr int tmux_passthrough_major = 3;
inline constexpr int tmux_passthrough_minor = 3;

}  // namespace platform
