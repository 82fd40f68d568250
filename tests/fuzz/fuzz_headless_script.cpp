// Fuzz target: the headless device's script parser. Whatever the text, the
// parser either refuses it naming a line that exists, or gives a timeline
// whose keys, snaps and clock settings are in time order and whose snaps wait
// for no more keys than were scripted.
#include <algorithm>
#include <string>
#include <string_view>

#include "devices/headless/headless_script.h"
#include "fuzz/fuzz_targets.h"

namespace klopf_fuzz {
namespace {

// Gives an empty string when the refusal is in order, otherwise the problem to report. Only the
// number after "line " is checked; the wording behind it is free.
std::string check_refusal(std::string_view text, const std::string& error) {
  // "line N: ..."
  if (error.rfind("line ", 0) != 0) return "a refusal that names no line: " + error;
  // Digits start at index 5, just past "line "; if i is still 5 after the loop, no number
  // followed.
  std::size_t number = 0, i = 5;
  for (; i < error.size() && error[i] >= '0' && error[i] <= '9'; ++i)
    number = number * 10 + static_cast<std::size_t>(error[i] - '0');
  // One more than the newlines, so an empty text has one line, and "a\n" has two: a refusal may
  // name the empty line after a final newline.
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (i == 5 || number < 1 || number > lines) return "a refusal naming a line that is not there: " + error;
  return {};
}

std::string check_timeline(const platform::Script& script) {
  // Equal times pass, since is_sorted only objects to an element that is less than the one before
  // it.
  const auto by_time = [](const auto& a, const auto& b) { return a.time_ms < b.time_ms; };
  if (!std::is_sorted(script.keys.begin(), script.keys.end(), by_time)) return "keys out of time order";
  if (!std::is_sorted(script.snaps.begin(), script.snaps.end(), by_time)) return "snaps out of time order";
  if (!std::is_sorted(script.clocks.begin(), script.clocks.end(), by_time)) return "clocks out of time order";
  const auto by_keys = [](const auto& a, const auto& b) { return a.codes_before < b.codes_before; };
  // The snaps must be in order by time and by key count at once, so a later snap never waits for
  // fewer codes than an earlier one.
  if (!std::is_sorted(script.snaps.begin(), script.snaps.end(), by_keys)) return "snaps out of key order";
  std::uint64_t codes = 0;
  for (const platform::ScriptKey& key : script.keys) {
    using Kind = platform::ScriptKey::Kind;
    // An extended key counts as two codes, a character as one, and any other kind as none. With
    // one character and one extended key the total is 3: a snap with codes_before 3 passes, one
    // with 4 fails.
    codes += key.kind == Kind::extended ? 2 : key.kind == Kind::character ? 1 : 0;
  }
  for (const platform::ScriptSnap& snap : script.snaps) {
    if (snap.codes_before > codes) return "a snap waits for more keys than the script has";
    // The leading-dot test also rules out "." and "..".
    if (snap.name.empty() || snap.name.find('/') != std::string::npos || snap.name[0] == '.')
      return "a snap name that is no plain file name: \"" + snap.name + "\"";
  }
  for (const platform::ScriptClock& clock : script.clocks) {
    if (clock.time.hour > 23 || clock.time.minute > 59 || clock.time.second > 59 || clock.time.hundredths > 99)
      return "a clock setting outside the day";
  }
  return {};
}

}  // namespace

std::string headless_script(Input bytes) {
  // The view borrows the input's bytes and carries their length, so zero bytes inside the input
  // reach the parser too.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  platform::Script script;
  std::string error;
  // After a refusal only the error text is judged; the script's contents are not looked at.
  if (!platform::parse_script(text, script, &error)) return check_refusal(text, error);
  if (!error.empty()) return "an accepted script with an error text: " + error;
  return check_timeline(script);
}

}  // namespace klopf_fuzz

#ifdef KLOPF_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return klopf_fuzz::run_under_fuzzer(klopf_fuzz::headless_script, data, size);
}
#endif
