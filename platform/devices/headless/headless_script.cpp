#include "devices/headless/headless_script.h"

#include <array>
#include <charconv>
#include <unordered_set>

#include "machine/cp437.h"
#include "machine/printable_text.h"

namespace platform {
namespace {

using Kind = ScriptKey::Kind;

// `name` stands without its angle brackets. `code` is a character for Kind::character and a scan
// code for Kind::extended; the break key has no code and keeps 0.
struct NamedKey {
  std::string_view name;
  Kind kind;
  std::uint8_t code;
};

// The order matters: the entry at index i gets the code ctrl_a + i, so Ctrl-C at index 2 becomes
// 3.
constexpr std::string_view ctrl_names[26] = {"Ctrl-A", "Ctrl-B", "Ctrl-C", "Ctrl-D", "Ctrl-E", "Ctrl-F", "Ctrl-G",
                                             "Ctrl-H", "Ctrl-I", "Ctrl-J", "Ctrl-K", "Ctrl-L", "Ctrl-M", "Ctrl-N",
                                             "Ctrl-O", "Ctrl-P", "Ctrl-Q", "Ctrl-R", "Ctrl-S", "Ctrl-T", "Ctrl-U",
                                             "Ctrl-V", "Ctrl-W", "Ctrl-X", "Ctrl-Y", "Ctrl-Z"};

// Names match exactly, case included. "lt" is needed because a bare < in keystroke text opens a
// name.
constexpr NamedKey fixed_keys[] = {
    {"Enter", Kind::character, key_code::enter},
    {"Esc", Kind::character, key_code::escape},
    {"Backspace", Kind::character, key_code::backspace},
    {"Tab", Kind::character, key_code::tab},
    {"Space", Kind::character, key_code::space},
    {"lt", Kind::character, '<'},
    {"F1", Kind::extended, scan_code::f1},
    {"F2", Kind::extended, scan_code::f2},
    {"F3", Kind::extended, scan_code::f3},
    {"F4", Kind::extended, scan_code::f4},
    {"F5", Kind::extended, scan_code::f5},
    {"F6", Kind::extended, scan_code::f6},
    {"F7", Kind::extended, scan_code::f7},
    {"F8", Kind::extended, scan_code::f8},
    {"F9", Kind::extended, scan_code::f9},
    {"F10", Kind::extended, scan_code::f10},
    {"F11", Kind::extended, scan_code::f11},
    {"F12", Kind::extended, scan_code::f12},
    {"Up", Kind::extended, scan_code::up},
    {"Down", Kind::extended, scan_code::down},
    {"Left", Kind::extended, scan_code::left},
    {"Right", Kind::extended, scan_code::right},
    {"Home", Kind::extended, scan_code::home},
    {"End", Kind::extended, scan_code::end},
    {"PgUp", Kind::extended, scan_code::page_up},
    {"PgDn", Kind::extended, scan_code::page_down},
    {"Ins", Kind::extended, scan_code::insert},
    {"Del", Kind::extended, scan_code::del},
    {"Ctrl-Break", Kind::break_key, 0},
};

constexpr std::size_t named_key_count = std::size(fixed_keys) + std::size(ctrl_names);

// The names a script may put in <...>: the fixed ones and Ctrl-A..Ctrl-Z (1..26).
constexpr std::array<NamedKey, named_key_count> named_keys = [] {
  std::array<NamedKey, named_key_count> table{};
  std::size_t n = 0;
  for (const NamedKey& key : fixed_keys) table[n++] = key;
  for (std::size_t i = 0; i < std::size(ctrl_names); ++i) {
    table[n++] = {ctrl_names[i], Kind::character, static_cast<std::uint8_t>(key_code::ctrl_a + i)};
  }
  return table;
}();

// Returns a pointer into the constant table, so it stays valid for the whole run; null for an
// unknown name, the empty one of "<>" included.
const NamedKey* named_key(std::string_view name) {
  for (const NamedKey& key : named_keys) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

// Bounds that keep a script's timeline and its key count sane.
constexpr std::uint64_t max_milliseconds = 1'000'000'000;
constexpr std::uint64_t max_repeats = 1'000'000;
// Checked before keys are appended, for single lines and repeats alike, so a short script cannot
// expand into an unbounded key list.
constexpr std::size_t max_keys = 4'000'000;
// However long a program runs, its script's time stays within a day.
constexpr std::uint64_t max_script_ms = script_time_limit_ms;

// How much of a line an error message shows: enough to find it.
constexpr std::size_t shown_characters = 60;

// `text` for an error message, quoted, shown safely and cut: one harmless
// line whatever the script holds.
std::string quoted(std::string_view text) { return quoted_printable_text(text, shown_characters); }

// from_chars accepts neither a sign nor leading blanks for an unsigned value, and the `end` test
// refuses trailing text such as "12x". `value` may already be written when this returns false, so
// callers use it only on true.
bool parse_number(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
  if (text.empty() || text.size() > 10) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value <= limit;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first word; `rest` starts after the one blank that ends it.
std::string_view first_word(std::string_view s, std::string_view& rest) {
  std::size_t end = 0;
  while (end < s.size() && !is_space(s[end])) ++end;
  // `s` is a copy of the view, so `rest` may be the very variable passed as `s`; repeat relies on
  // this. Without a blank after the word, `rest` becomes empty.
  rest = end < s.size() ? s.substr(end + 1) : std::string_view{};
  return s.substr(0, end);
}

// "HH:MM:SS.hh"
bool parse_clock(std::string_view text, ClockTime& time) {
  // The length and separators are checked first, so the fields are known to start at 0, 3, 6 and
  // 9, which is i * 3 below.
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return false;
  std::uint64_t fields[4];
  const std::uint64_t limits[4] = {23, 59, 59, 99};
  for (std::size_t i = 0; i < 4; ++i) {
    std::string_view digits = text.substr(i * 3, 2);
    if (digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9') return false;
    fields[i] = static_cast<std::uint64_t>(digits[0] - '0') * 10 + static_cast<std::uint64_t>(digits[1] - '0');
    if (fields[i] > limits[i]) return false;
  }
  time = {static_cast<std::uint16_t>(fields[0]), static_cast<std::uint16_t>(fields[1]),
          static_cast<std::uint16_t>(fields[2]), static_cast<std::uint16_t>(fields[3])};
  return true;
}

// The record's own files, which no snap may overwrite (NAME.png, NAME.txt).
constexpr std::string_view record_names[] = {"calls", "tones", "screen", "final", "graphics"};

bool valid_snap_name(std::string_view name) {
  // With no slash allowed and no leading dot, a name can neither leave the record directory nor be
  // "." or "..".
  if (name.empty() || name.size() > 100 || name.front() == '.') return false;
  for (char c : name) {
    bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

// An extended key counts as two codes and a break as none. The sum becomes a snap's codes_before,
// so it has to agree with what the program takes from the keyboard.
std::uint64_t codes_of(const ScriptKey& key) {
  switch (key.kind) {
    case Kind::character: return 1;
    case Kind::extended: return 2;
    case Kind::break_key: return 0;
  }
  return 0;
}

// Holds a reference to the Script it fills, which must outlive it. Its state runs through the
// whole script, so one Parser serves one script.
class Parser {
 public:
  explicit Parser(Script& script) : script_(script) {}

  // Empty when the line is good, else what is wrong with it.
  std::string line(std::string_view text) {
    // Trimming also drops blanks at the end of a `key` line; <Space> keeps one there. Blanks in
    // front survive but for the one after the command: "key", two blanks and "a" types a space and
    // then a.
    std::string_view content = trim(text);
    if (content.empty() || content.front() == '#') return {};
    std::string_view rest;
    std::string_view command = first_word(content, rest);
    for (const Command& c : commands) {
      if (c.name == command) return (this->*c.parse)(rest);
    }
    return "unknown command " + quoted(command) + " (commands: wait, clock, key, repeat, snap)";
  }

 private:
  struct Command {
    std::string_view name;
    std::string (Parser::*parse)(std::string_view rest);
  };
  static const Command commands[5];

  std::string wait(std::string_view rest) {
    std::uint64_t ms = 0;
    if (!parse_number(trim(rest), max_milliseconds, ms)) return "wait needs milliseconds: wait MS";
    return move_cursor(ms);
  }

  // The time cursor `ms` on, unless that takes the script past its limit.
  std::string move_cursor(std::uint64_t ms) {
    // The cursor never passes max_script_ms, so the subtraction cannot wrap, while adding first
    // would need a check of its own.
    if (ms > max_script_ms - cursor_ms_) return past_the_limit();
    cursor_ms_ += ms;
    return {};
  }
  static std::string past_the_limit() {
    return "the script's time would pass " + std::to_string(max_script_ms) + " ms (24 hours)";
  }

  std::string clock(std::string_view rest) {
    ClockTime time{};
    if (!parse_clock(trim(rest), time)) return "clock needs a time of day: clock HH:MM:SS.hh";
    script_.clocks.push_back({cursor_ms_, time});
    return {};
  }

  std::string key(std::string_view rest) {
    if (rest.empty()) return "key needs keystrokes: key ITEMS";
    return add_keys(rest);
  }

  std::string repeat(std::string_view rest) {
    std::string_view items;
    std::string_view count_text = first_word(trim(rest), items);
    // Just one blank may separate count and milliseconds: a second one makes this word empty and
    // the line is refused. Further blanks after the milliseconds are keystrokes.
    std::string_view ms_text = first_word(items, items);
    std::uint64_t count = 0, ms = 0;
    if (!parse_number(count_text, max_repeats, count) || !parse_number(ms_text, max_milliseconds, ms) ||
        items.empty()) {
      return "repeat needs a count, milliseconds and keystrokes: repeat N MS ITEMS";
    }
    std::vector<ScriptKey> once;
    std::string error;
    // The items are parsed once with time 0; each round below stamps its copies with the cursor's
    // time.
    if (!parse_key_items(items, 0, once, &error)) return error;
    if (script_.keys.size() + count * once.size() > max_keys) return "too many keystrokes";
    // Dividing the time left avoids the product count * ms, and ms > 0 guards the division. With
    // 1000 ms left and ms 300, three rounds pass and a fourth is refused.
    if (count > 0 && ms > 0 && count > (max_script_ms - cursor_ms_) / ms) return past_the_limit();
    for (std::uint64_t i = 0; i < count; ++i) {
      for (ScriptKey k : once) {
        k.time_ms = cursor_ms_;
        append_key(k);
      }
      // The cursor moves after the last round too: "repeat 3 100 a" at 0 places keys at 0, 100 and
      // 200 and leaves the cursor at 300.
      cursor_ms_ += ms;
    }
    return {};
  }

  std::string snap(std::string_view rest) {
    std::string_view name = trim(rest);
    if (!valid_snap_name(name)) return "snap needs a file name of letters, digits, _ - and .: snap NAME";
    for (std::string_view taken : record_names) {
      if (name == taken)
        return "snap " + quoted(name) + " would overwrite a record (calls, tones, screen, final, graphics)";
    }
    if (!snap_names_.emplace(name).second) return "snap " + quoted(name) + " is taken by an earlier snap";
    // After "key <Up>a" as the only keys, codes_so_far_ is 3: two for the arrow and one for the
    // letter.
    script_.snaps.push_back({cursor_ms_, std::string(name), codes_so_far_});
    return {};
  }

  std::string add_keys(std::string_view items) {
    // Parsing into a local list means a bad item adds nothing to the script. The cursor stays put,
    // so all keys of the line share one time.
    std::vector<ScriptKey> keys;
    std::string error;
    if (!parse_key_items(items, cursor_ms_, keys, &error)) return error;
    if (script_.keys.size() + keys.size() > max_keys) return "too many keystrokes";
    for (const ScriptKey& k : keys) append_key(k);
    return {};
  }

  // Keys enter the script only here, which keeps codes_so_far_ in step with them. As the cursor
  // never goes back, the list stays in time order.
  void append_key(const ScriptKey& key) {
    script_.keys.push_back(key);
    codes_so_far_ += codes_of(key);
  }

  Script& script_;
  std::unordered_set<std::string> snap_names_;
  std::uint64_t cursor_ms_ = 0;
  std::uint64_t codes_so_far_ = 0;
};

const Parser::Command Parser::commands[5] = {
    {"wait", &Parser::wait},     {"clock", &Parser::clock}, {"key", &Parser::key},
    {"repeat", &Parser::repeat}, {"snap", &Parser::snap},
};

}  // namespace

bool parse_key_items(std::string_view items, std::uint64_t time_ms, std::vector<ScriptKey>& keys, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  std::size_t pos = 0;
  while (pos < items.size()) {
    if (items[pos] == '<') {
      std::size_t close = items.find('>', pos);
      if (close == std::string_view::npos) return fail("\"<\" without \">\" (a literal < is <lt>)");
      std::string_view name = items.substr(pos + 1, close - pos - 1);
      const NamedKey* key = named_key(name);
      if (!key) return fail("unknown key <" + printable_text(name, shown_characters) + "> (a literal < is <lt>)");
      keys.push_back({time_ms, key->kind, key->code});
      pos = close + 1;
      continue;
    }
    std::size_t start = pos;
    char32_t code_point = 0;
    if (!next_utf8(items, pos, code_point)) return fail("text that is no UTF-8");
    if (code_point < 0x20 || code_point == 0x7F) {
      return fail("a control character " + quoted(items.substr(start, pos - start)) +
                  " among the keystrokes (name it: <Tab>, <Enter>, <Ctrl-A> ...)");
    }
    int code = unicode_to_cp437(code_point);
    if (code < 0) return fail(quoted(items.substr(start, pos - start)) + " has no code page 437 character");
    keys.push_back({time_ms, Kind::character, static_cast<std::uint8_t>(code)});
  }
  return true;
}

bool parse_script(std::string_view text, Script& script, std::string* error) {
  // Whatever the caller's Script held is dropped. After a failure it keeps what the lines before
  // the bad one added.
  script = Script{};
  Parser parser(script);
  std::size_t line_number = 0;
  while (!text.empty()) {
    // Blank lines and # lines count as well, so the number matches what an editor shows.
    ++line_number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Takes off the one carriage return of a CR LF ending; any other left in the line is refused
    // below.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A carriage return left inside is a file whose lines end in CR alone.
    std::string problem = line.find('\r') != std::string_view::npos
                              ? "a carriage return inside the line (lines end in LF or CR LF)"
                              : parser.line(line);
    if (!problem.empty()) {
      if (error) *error = "line " + std::to_string(line_number) + ": " + quoted(line) + ": " + problem;
      return false;
    }
  }
  return true;
}

}  // namespace platform
