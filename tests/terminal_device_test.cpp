// The terminal device: the bytes a terminal sends turned into PC keys, a
// program run in a pseudo-terminal (drawn, typed at, ended every way, and
// the terminal given back), and standard input that is no terminal.
#include <signal.h>
#include <termios.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "devices/terminal/terminal_keys.h"
#include "devices/terminal/terminal_sequences.h"
#include "support/files.h"
#include "support/program_run.h"
#include "support/terminal_run.h"

namespace {

// ------------------------------------------------------------ the decoder

// Codes as read_key gives them: an extended key is 0 and its scan code.
class Codes : public platform::TerminalKeySink {
 public:
  void character(std::uint8_t code) override { codes.push_back(code); }
  void extended(std::uint8_t scan_code) override {
    codes.push_back(0);
    codes.push_back(scan_code);
  }
  std::vector<int> codes;
};

struct DecoderCase {
  const char* bytes;
  std::vector<int> codes;  // after the terminal has gone quiet
};

TEST(TerminalKeyDecoder, TurnsTerminalBytesIntoPcKeys) {
  const DecoderCase cases[] = {
      {"a1 ", {97, 49, 32}},
      {"\r\t\x7f\b", {13, 9, 127, 8}},
      {"\x01\x1a", {1, 26}},
      // UTF-8 characters become code page 437 bytes; one it lacks is dropped.
      {"\xC3\xA4\xC3\x9F\xC3\x9C", {0x84, 0xE1, 0x9A}},
      {"\xE2\x82\xAC!", {33}},
      // Bytes that are no UTF-8 count as they are.
      {"\x84x", {0x84, 120}},
      {"\xC3x", {0xC3, 120}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"\x1bOA\x1bOD", {0, 72, 0, 75}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1bOF", {0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79}},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {0, 73, 0, 81, 0, 82, 0, 83}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
      {"\x1b[23~\x1b[24~", {0, 133, 0, 134}},
      // The Linux console's F1-F5.
      {"\x1b[[A\x1b[[E", {0, 59, 0, 63}},
      // With modifiers held the key is the same.
      {"\x1b[1;5C\x1b[1;2P\x1b[3;5~\x1b[15;2~", {0, 77, 0, 59, 0, 83, 0, 63}},
      // Sequences for keys a PC has not are dropped, the rest kept.
      {"\x1b[200~x\x1b[Zy", {120, 121}},
      // A lone Esc is the Esc key once the terminal is quiet; Esc before
      // anything that starts no sequence is the Esc key at once.
      {"\x1b", {27}},
      {"\x1bx", {27, 120}},
      {"\x1b\x1b[A", {27, 0, 72}},
      // An unfinished sequence is typed as it stands.
      {"\x1b[", {27, 91}},
      {"\x1b[1", {27, 91, 49}},
  };
  for (const DecoderCase& c : cases) {
    platform::TerminalKeyDecoder decoder;
    Codes sink;
    for (const char* p = c.bytes; *p; ++p) decoder.feed(static_cast<std::uint8_t>(*p), sink);
    decoder.flush(sink);
    EXPECT_EQ(sink.codes, c.codes) << "bytes: " << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(TerminalKeyDecoder, WaitsForTheRestOfASequence) {
  platform::TerminalKeyDecoder decoder;
  Codes sink;
  for (char c : std::string("\x1b[1")) decoder.feed(static_cast<std::uint8_t>(c), sink);
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(sink.codes.empty());
  for (char c : std::string("5~")) decoder.feed(static_cast<std::uint8_t>(c), sink);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(sink.codes, (std::vector<int>{0, 63}));
}

// ------------------------------------------------------ a pseudo-terminal

using klopf_test::TerminalRun;

TerminalRun run_on_terminal(const std::string& program, std::vector<std::string> arguments) {
  klopf_test::TerminalRunOptions options;
  options.arguments = std::move(arguments);
  options.columns = 100;
  options.rows = 30;
  return TerminalRun(program, options);
}

void expect_terminal_given_back(const TerminalRun& run) {
  const std::string& out = run.output();
  const std::size_t taken = out.find(platform::terminal_take_over);
  const std::size_t given = out.rfind(platform::terminal_give_back);
  ASSERT_EQ(taken, 0u) << "the program did not begin by taking the terminal over";
  ASSERT_NE(given, std::string::npos) << "the terminal was not given back";
  const termios t = run.settings();
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_TRUE(t.c_iflag & ICRNL);
}

// What comes after the terminal was given back: the final print.
std::string final_print(const TerminalRun& run) {
  const std::string& out = run.output();
  const std::size_t given = out.rfind(platform::terminal_give_back);
  return given == std::string::npos ? "" : out.substr(given + platform::terminal_give_back.size());
}

TEST(TerminalDevice, ReadsKeysRawAndGivesTheTerminalBackWithTheFinalScreen) {
  TerminalRun run = run_on_terminal("klopf_device_probe", {"keys"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for(std::string(platform::terminal_take_over)));
  run.type("a\x1b[A\x1bOP\x1b[15~\x1b[1;5C\xC3\xA4");
  ASSERT_TRUE(run.wait_for("132"));
  // A lone Esc, then Enter: the terminal sends Enter as CR.
  run.type("\x1b");
  ASSERT_TRUE(run.wait_for("27"));
  run.type("\rz");
  ASSERT_TRUE(run.wait_for("122"));
  // Ctrl-C is a byte here, and the break.
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
  expect_terminal_given_back(run);
  EXPECT_EQ(final_print(run), "97 0 72 0 59 0 63 0 77 132 27 13 122 ^C\r\n\r\n");
}

TEST(TerminalDevice, DrawsOnlyTheCellsThatChanged) {
  TerminalRun run = run_on_terminal("klopf_device_probe", {"keys"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\x1b[?25h"));
  const std::size_t before = run.output().size();
  run.type("b");
  ASSERT_TRUE(run.wait_for("\x1b[?25h", before));
  // "98" in the first two cells (where the cursor was), the cursor to the
  // fourth; nothing else.
  EXPECT_EQ(run.output().substr(before), "\x1b[?25l\x1b[0;37;40m98\x1b[1;4H\x1b[?25h");
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
}

struct Ending {
  const char* name;
  std::vector<std::string> arguments;
  int signal;  // sent once the program has started, 0 for none
  int exit_code;
};

TEST(TerminalDevice, GivesTheTerminalBackOnEveryKindOfEnd) {
  const Ending endings[] = {
      {"a normal end", {"klopf_probe", "handlers", "return"}, 0, 0},
      {"SIGTERM", {"klopf_probe", "read_key"}, SIGTERM, 255},
      {"SIGINT", {"klopf_probe", "read_key"}, SIGINT, 255},
      {"SIGHUP", {"klopf_probe", "read_key"}, SIGHUP, 255},
      {"a crash", {"klopf_probe", "handlers", "segv"}, 0, 3},
  };
  for (const Ending& ending : endings) {
    std::vector<std::string> arguments = ending.arguments;
    const std::string probe = arguments.front();
    arguments.erase(arguments.begin());
    TerminalRun run = run_on_terminal(probe, arguments);
    ASSERT_TRUE(run.started()) << ending.name;
    ASSERT_TRUE(run.wait_for("\x1b[?25h")) << ending.name;
    if (ending.signal) kill(run.pid(), ending.signal);
    EXPECT_EQ(run.wait_for_exit(), ending.exit_code) << ending.name;
    expect_terminal_given_back(run);
  }
}

// ------------------------------------------------ input that is no terminal

struct PipedRun {
  std::optional<int> exit_code;
  std::string output;
};

PipedRun run_with_input(const std::string& input) {
  const std::filesystem::path dir = klopf_test::fresh_directory("piped");
  klopf_test::write_file(dir / "in.txt", input);
  klopf_test::SpawnOptions options;
  options.arguments = {"keys"};
  options.set = {{"KLOPF_DISPLAY", "terminal"}};
  options.input_file = dir / "in.txt";
  options.output_dir = dir;
  klopf_test::SpawnedProgram program("klopf_device_probe", options);
  PipedRun result;
  if (const std::optional<klopf_test::Ended> ended = program.wait(30)) result.exit_code = ended->exit_code;
  result.output = program.output();
  return result;
}

TEST(TerminalDevice, TakesTheBytesOfStandardInputAsKeysAndItsEndAsABreak) {
  const struct {
    const char* input;
    const char* printed;  // nothing is drawn: standard output is no terminal
  } cases[] = {
      {"", "^C\n\n"},
      {"ab", "97 98 ^C\n\n"},
      // Line ends of text are Enter, whichever kind they are.
      {"a\nb\r\nc\r", "97 13 98 13 99 13 ^C\n\n"},
      {"\xC3\xBC\x1b[A", "129 0 72 ^C\n\n"},
      // Ctrl-C in the input is the break, and keys still waiting are dropped.
      {"x\x03yz", "^C\n\n"},
  };
  for (const auto& c : cases) {
    const PipedRun run = run_with_input(c.input);
    EXPECT_EQ(run.exit_code, 255) << testing::PrintToString(std::string(c.input));
    EXPECT_EQ(run.output, c.printed) << testing::PrintToString(std::string(c.input));
  }
}

}  // namespace
