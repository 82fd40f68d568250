#include "devices/terminal/tmux_passthrough.h"

namespace platform {
namespace {

constexpr char escape = '\x1b';
constexpr std::string_view passthrough_start = "\x1bPtmux;";
constexpr std::string_view passthrough_end = "\x1b\\";

}  // namespace

void append_wrapped_for_tmux(std::string& out, std::string_view sequence) {
  out += passthrough_start;
  for (char c : sequence) {
    if (c == escape) out += escape;
    out += c;
  }
  out += passthrough_end;
}

std::string wrapped_for_tmux(std::string_view sequence) {
  std::string out;
  out.reserve(sequence.size() + passthrough_start.size() + passthrough_end.size() + 8);
  append_wrapped_for_tmux(out, sequence);
  return out;
}

}  // namespace platform
