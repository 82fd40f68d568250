#pragma once
// Reading the headless device's script file whole, before the program
// starts, without ever waiting for good: a named pipe is opened without
// waiting for a writer (and refused when it has none), and a break signal
// ends any wait for its bytes.
#include <cstddef>
#include <string>

namespace platform {

// The most a script may hold; a bound that keeps /dev/zero or a runaway
// file out.
inline constexpr std::size_t script_size_limit = 16u << 20;

enum class ScriptFileRead {
  read,     // `text` holds the whole file
  refused,  // `why_not` says why it cannot be read
  broken,   // a break came while it was read
};

ScriptFileRead read_script_file(const char* path, std::string& text, std::string& why_not);

}  // namespace platform
