// Text from outside the program in its messages: settings, paths, the
// program's own name and its directory, each holding a terminal's control
// sequences (a title change, a colour, a clear screen, a bell). Every
// message shows them escaped (\x1b), so not one control byte reaches the
// terminal, and the rest of the text as it was.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/printable_text.h"
#include "support/files.h"
#include "support/program_run.h"
#include "support/spawned_program.h"

namespace {

namespace fs = std::filesystem;

// A title change, a colour, a clear screen, a bell and a line end.
const std::string attack = "\x1b]0;PWNED\x07\x1b[31m\x1b[2J\n";
const std::string attack_shown = "\\x1b]0;PWNED\\x07\\x1b[31m\\x1b[2J\\x0a";

struct OutsideTextCase {
  const char* name;
  // Each "ATTACK" in a value stands for the control sequences, DIR for the
  // test's directory.
  std::vector<std::pair<std::string, std::string>> settings;
  const char* script;   // written to DIR/script.txt; none when null
  const char* message;  // a part of standard error, ATTACK for their escaped form
  const char* program;  // run as a link of this name (ATTACK in it) when set
  bool in_attack_dir;   // started from DIR/ATTACK, without data files
};
void PrintTo(const OutsideTextCase& c, std::ostream* out) { *out << c.name; }

std::string filled_in(std::string text, const std::string& attack_text, const fs::path& dir) {
  for (std::size_t at; (at = text.find("ATTACK")) != std::string::npos;) text.replace(at, 6, attack_text);
  for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir.string());
  return text;
}

class OutsideText : public testing::TestWithParam<OutsideTextCase> {};

TEST_P(OutsideText, ReachesStandardErrorEscaped) {
  const OutsideTextCase& c = GetParam();
  const fs::path dir = klopf_test::fresh_directory("outside_text");
  fs::create_directories(dir / attack);
  klopf_test::write_file(dir / "plain_file", "x");
  // A record whose snap cannot be written: a directory has its name.
  fs::create_directories(dir / attack / "record" / "menu.png" / "kept");
  if (c.script) klopf_test::write_file(dir / "script.txt", c.script);

  klopf_test::SpawnOptions options;
  for (const auto& [name, value] : c.settings) options.set.emplace_back(name, filled_in(value, attack, dir));
  if (c.settings.front().first != "KLOPF_DISPLAY") options.set.emplace_back("KLOPF_DISPLAY", "headless");
  options.unset = {"KLOPF_ADAPTER", "KLOPF_SCRIPT", "KLOPF_RECORD", "KLOPF_TERMINAL_GRAPHICS"};
  if (c.in_attack_dir) options.working_dir = dir / attack;
  std::string program = "klopfwerk";
  if (c.program) {
    program = (dir / filled_in(c.program, attack, dir)).string();
    fs::create_symlink(klopf_test::bin_dir() / "klopfwerk", program);
  }
  klopf_test::SpawnedProgram run(program, options);
  const std::optional<klopf_test::Ended> ended = run.wait(60);
  ASSERT_TRUE(ended);
  const std::string errors = run.errors();
  EXPECT_EQ(errors.find('\x1b'), std::string::npos) << platform::printable_text(errors);
  EXPECT_EQ(errors.find('\x07'), std::string::npos) << platform::printable_text(errors);
  EXPECT_NE(errors.find(filled_in(c.message, attack_shown, dir)), std::string::npos)
      << platform::printable_text(errors);
}

const OutsideTextCase outside_text_cases[] = {
    {"display", {{"KLOPF_DISPLAY", "ATTACK"}}, nullptr, "KLOPF_DISPLAY=ATTACK is not a display", nullptr, false},
    {"adapter", {{"KLOPF_ADAPTER", "ATTACK"}}, nullptr, "KLOPF_ADAPTER=ATTACK is not an adapter", nullptr, false},
    {"terminal_graphics",
     {{"KLOPF_DISPLAY", "terminal"}, {"KLOPF_TERMINAL_GRAPHICS", "ATTACK"}},
     nullptr,
     "KLOPF_TERMINAL_GRAPHICS=ATTACK is not a way of showing graphics",
     nullptr,
     false},
    {"script_path",
     {{"KLOPF_SCRIPT", "DIR/ATTACK/missing"}},
     nullptr,
     "KLOPF_SCRIPT=DIR/ATTACK/missing: cannot read it",
     nullptr,
     false},
    {"record_path",
     {{"KLOPF_SCRIPT", "DIR/script.txt"}, {"KLOPF_RECORD", "DIR/plain_file/ATTACK"}},
     "key 5\n",
     "KLOPF_RECORD=DIR/plain_file/ATTACK: cannot create the directory",
     nullptr,
     false},
    {"record_that_cannot_be_written",
     {{"KLOPF_SCRIPT", "DIR/script.txt"}, {"KLOPF_RECORD", "DIR/ATTACK/record"}},
     "snap menu\nkey 5\n",
     "headless: cannot write DIR/ATTACK/record/menu.png: Is a directory",
     nullptr,
     false},
    // Script lines were escaped already; they stay so.
    {"script_line",
     {{"KLOPF_SCRIPT", "DIR/script.txt"}},
     "key a\x1b[2Jb\n",
     "line 1: \"key a\\x1b[2Jb\"",
     nullptr,
     false},
    // The window system's reason, whatever it makes of a display's name.
    {"window_display_name",
     {{"KLOPF_DISPLAY", "window"}, {"DISPLAY", "ATTACK"}, {"WAYLAND_DISPLAY", "ATTACK"}},
     nullptr,
     "the window display cannot be used",
     nullptr,
     false},
    // The program's own name starts every message.
    {"program_name", {{"KLOPF_DISPLAY", "bogus"}}, nullptr, "ATTACK", "klopfATTACK", false},
    // The directory named in the advice after "Device driver file not found".
    {"current_directory",
     {{"KLOPF_SCRIPT", "DIR/script.txt"}},
     "key x\n",
     "current directory (DIR/ATTACK)",
     nullptr,
     true},
};

INSTANTIATE_TEST_SUITE_P(Settings, OutsideText, testing::ValuesIn(outside_text_cases),
                         [](const testing::TestParamInfo<OutsideTextCase>& tested) {
                           return std::string(tested.param.name);
                         });

TEST(PrintableText, ShowsControlsAndBadBytesEscapedAndKeepsTheRest) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"plain/path with blanks", "plain/path with blanks"},
      {"Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC"},  // UTF-8 kept
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xC2\x9B"
       "31m",
       "c1 \\u009b31m"},  // the one-character CSI
      {"bad \xFF\xC3", "bad \\xff\\xc3"},
      {"back\\slash", "back\\\\slash"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::printable_text(c.text), c.shown) << c.shown;
  EXPECT_EQ(platform::quoted_printable_text("say \"hi\"\x1b"), "\"say \\\"hi\\\"\\x1b\"");
  EXPECT_EQ(platform::quoted_printable_text("abcdef", 3), "\"abc...\"");
}

}  // namespace
