#pragma once
// The headless device's script: keystrokes, clock settings and snaps placed
// on a timeline by a time cursor that starts at 0 ms.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_types.h"

namespace platform {

// The latest time a script may place anything at: 24 hours. With the
// headless device's limit after the last keystroke, that bounds the virtual
// time, and so the work, of any run.
inline constexpr std::uint64_t script_time_limit_ms = 24ull * 60 * 60 * 1000;

struct ScriptKey {
  enum class Kind : std::uint8_t { character, extended, break_key };
  std::uint64_t time_ms = 0;
  Kind kind = Kind::character;
  std::uint8_t code = 0;  // the character, or the scan code of an extended key

  bool operator==(const ScriptKey&) const = default;
};

struct ScriptSnap {
  std::uint64_t time_ms = 0;
  std::string name;
  // Key codes scripted before the snap (an extended key is two): the snap
  // waits until the program has taken that many.
  std::uint64_t codes_before = 0;
};

struct ScriptClock {
  std::uint64_t time_ms = 0;
  ClockTime time{};
};

struct Script {
  std::vector<ScriptKey> keys;  // in time order
  std::vector<ScriptSnap> snaps;
  std::vector<ScriptClock> clocks;
};

// False with the reason in `error`: "line N: "TEXT": what is wrong", the
// line's text escaped and cut.
bool parse_script(std::string_view text, Script& script, std::string* error);

// ITEMS of `key` and `repeat`: UTF-8 text turned into code page 437, with
// <Name> for a named key. False with the reason in `error`.
bool parse_key_items(std::string_view items, std::uint64_t time_ms, std::vector<ScriptKey>& keys, std::string* error);

}  // namespace platform
