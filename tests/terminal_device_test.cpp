// The terminal device: the bytes a terminal sends turned into PC keys, a
// program run in a pseudo-terminal (drawn, typed at, ended every way, and
// the terminal given back), and standard input that is no terminal.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "devices/terminal/terminal_keys.h"
#include "devices/terminal/terminal_layout.h"
#include "devices/terminal/terminal_output.h"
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
  std::string bytes;
  std::vector<int> codes;  // after the terminal has gone quiet
};

TEST(TerminalKeyDecoder, TurnsTerminalBytesIntoPcKeys) {
  const DecoderCase cases[] = {
      {"a1 ", {97, 49, 32}},
      // Terminals send DEL for Backspace; a PC gives 8.
      {"\r\t\x7f\b", {13, 9, 8, 8}},
      // Ctrl-@ (Ctrl-Space) is a NUL byte: an extended key, 0 and 3, that
      // leaves the next key as it is.
      {std::string("\0a", 2), {0, 3, 97}},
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
      // rxvt's Home, End and F1.
      {"\x1b[7~\x1b[8~\x1b[11~", {0, 71, 0, 79, 0, 59}},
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
      // An unfinished key sequence is typed as it stands; an unfinished
      // control sequence can only be an answer cut off, and is dropped.
      {"\x1bO", {27, 79}},
      {"\x1b[", {}},
      {"\x1b[1", {}},
  };
  for (const DecoderCase& c : cases) {
    platform::TerminalKeyDecoder decoder;
    Codes sink;
    for (char byte : c.bytes) decoder.feed(static_cast<std::uint8_t>(byte), sink);
    decoder.flush(sink);
    EXPECT_EQ(sink.codes, c.codes) << "bytes: " << testing::PrintToString(c.bytes);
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

// Replies as the device gets them, beside the keys.
class CodesAndReplies : public Codes {
 public:
  void reply(std::string_view answer) override { replies.emplace_back(answer); }
  std::vector<std::string> replies;
};

struct AnswerCase {
  const char* name;
  std::string bytes;
  const char* reply;  // the reply the device gets; null: none
};

// Answers as terminals send them, and as broken or hostile ones might.
std::vector<AnswerCase> answer_cases() {
  return {
      {"device attributes", "\x1b[?62;4c", "[?62;4c"},
      {"secondary attributes", "\x1b[>1;4000;29c", "[>1;4000;29c"},
      {"pixel size", "\x1b[4;600;1000t", "[4;600;1000t"},
      {"malformed pixel size", "\x1b[4.121;600;1000t", "[4.121;600;1000t"},
      {"kitty answer", "\x1b_Gi=31;OK\x1b\\", "_Gi=31;OK"},
      {"kitty error", "\x1b_Gi=31;ENOENT:no such image\x1b\\", "_Gi=31;ENOENT:no such image"},
      {"colour report ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07", "]11;rgb:0000/0000/0000"},
      {"setting report", "\x1bP1$r48:2:1:2:3m\x1b\\", "P1$r48:2:1:2:3m"},
      {"version report", "\x1bP>|WezTerm 20240203\x1b\\", "P>|WezTerm 20240203"},
      {"1 MB of device attributes", "\x1b[?" + std::string(1 << 20, '6') + "c", nullptr},
      {"1 MB kitty string", "\x1b_G" + std::string(1 << 20, 'A') + "\x1b\\", nullptr},
  };
}

TEST(TerminalKeyDecoder, AnswersAreNeverKeysHoweverTheyAreSplit) {
  for (const AnswerCase& c : answer_cases()) {
    // Split anywhere (the parts come closer than the decoder's patience):
    // the keys around it stay as they were, the answer is one reply. Every
    // split of the short answers, a few of the long ones.
    const std::size_t step = c.bytes.size() > 100 ? c.bytes.size() / 7 : 1;
    for (std::size_t split = 0; split <= c.bytes.size(); split += step) {
      platform::TerminalKeyDecoder decoder;
      CodesAndReplies sink;
      decoder.feed('x', sink);
      for (char byte : c.bytes.substr(0, split)) decoder.feed(static_cast<std::uint8_t>(byte), sink);
      // (After the Esc alone it may still be the Esc key.)
      if (split > 1 && split < c.bytes.size()) {
        EXPECT_EQ(decoder.patience(false), platform::answer_patience) << c.name << " split at " << split;
      }
      for (char byte : c.bytes.substr(split)) decoder.feed(static_cast<std::uint8_t>(byte), sink);
      decoder.feed('y', sink);
      decoder.flush(sink);
      EXPECT_EQ(sink.codes, (std::vector<int>{'x', 'y'})) << c.name << " split at " << split;
      EXPECT_EQ(sink.replies, c.reply ? std::vector<std::string>{c.reply} : std::vector<std::string>{})
          << c.name << " split at " << split;
    }
  }
}

TEST(TerminalKeyDecoder, AnAnswerCutOffIsDroppedAndTheKeysAfterItCount) {
  const struct {
    const char* name;
    std::string bytes;  // the terminal then stays quiet past the decoder's patience
    std::vector<int> codes;
  } cases[] = {
      {"device attributes", "a\x1b[?62;4", {'a'}},
      {"kitty answer without its end", "a\x1b_Gi=31;OK", {'a'}},
      {"kitty answer without its backslash", "a\x1b_Gi=31;OK\x1b", {'a'}},
      {"device control string", "a\x1bP q z", {'a'}},
      {"operating system command", "a\x1b]11;rgb:00", {'a'}},
      // A control byte ends a string, as in terminals: Ctrl-C still breaks,
      // Enter still enters.
      {"string ended by Ctrl-C", "\x1b_GAAAA\x03", {3}},
      {"string ended by Enter", "\x1bPqz\rb", {13, 'b'}},
      // An Esc cuts a string short; what it begins is read on.
      {"string cut by a key", "\x1b_GAAAA\x1b[Ab", {0, 72, 'b'}},
      {"string cut by an answer", "\x1b_GAAAA\x1b[?62;4cb", {'b'}},
      // A control byte inside a sequence is the key it is, and the rest of
      // the sequence is still no key; bytes no sequence has are passed over.
      {"sequence with Enter inside", "\x1b[?62\r;4cb", {13, 'b'}},
      {"sequence with a character inside", "\x1b[?62\xC3\xA4;4cb", {'b'}},
      {"string cut by two Escs", "\x1b_GAAAA\x1b\x1b[Ab", {0, 72, 'b'}},
      // A sequence longer than any key is consumed to its end.
      {"long sequence", "\x1b[" + std::string(5000, '1') + "Ab", {'b'}},
  };
  for (const auto& c : cases) {
    platform::TerminalKeyDecoder decoder;
    CodesAndReplies sink;
    for (char byte : c.bytes) decoder.feed(static_cast<std::uint8_t>(byte), sink);
    decoder.flush(sink);
    for (char byte : std::string("z")) decoder.feed(static_cast<std::uint8_t>(byte), sink);
    std::vector<int> expected = c.codes;
    expected.push_back('z');
    EXPECT_EQ(sink.codes, expected) << c.name;
  }
}

TEST(TerminalKeyDecoder, WaitsLongerForAnAnswerThanForAKey) {
  platform::TerminalKeyDecoder decoder;
  Codes sink;
  decoder.feed(27, sink);
  EXPECT_EQ(decoder.patience(false), platform::key_patience);
  // While the terminal has answers to give, a lone Esc may begin one.
  EXPECT_EQ(decoder.patience(true), platform::answer_patience);
  decoder.flush(sink);
  EXPECT_EQ(sink.codes, (std::vector<int>{27}));
  for (char byte : std::string("\x1bOP")) decoder.feed(static_cast<std::uint8_t>(byte), sink);
  EXPECT_FALSE(decoder.pending());
}

// ------------------------------------------------------ a pseudo-terminal

using klopf_test::TerminalRun;

// The text screen alone: a terminal that is not asked about graphics.
TerminalRun run_on_terminal(const std::string& program, std::vector<std::string> arguments) {
  klopf_test::TerminalRunOptions options;
  options.arguments = std::move(arguments);
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "none"}};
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

TEST(TerminalDevice, BackspaceFromTheTerminalDeletesInALine) {
  TerminalRun run = run_on_terminal("klopf_probe", {"read_line"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\x1b[?25h"));
  // Terminals send DEL (127) for Backspace.
  run.type(
      "abc\x7f\x7f"
      "d\r");
  ASSERT_TRUE(run.wait_for("]"));
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
  EXPECT_EQ(final_print(run), "ad\r\n[ad]\r\n^C\r\n\r\n");
}

TEST(TerminalDevice, CtrlAtIsAnExtendedKeyAndKeepsTheKeyAfterIt) {
  TerminalRun run = run_on_terminal("klopf_device_probe", {"keys"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\x1b[?25h"));
  // Ctrl-Space or Ctrl-@ sends a NUL byte; a PC gives 0 and scan code 3.
  run.type(std::string("\0a", 2));
  ASSERT_TRUE(run.wait_for("97"));
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
  EXPECT_EQ(final_print(run), "0 3 97 ^C\r\n\r\n");
}

// The children of `pid` (the program a shell started).
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  const std::string list =
      klopf_test::read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find(' ', at);
    children.push_back(static_cast<pid_t>(std::stol(list.substr(at, end - at))));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return children;
}

struct Stop {
  const char* name;
  bool by_key;  // Ctrl-Z typed, else SIGTSTP sent
};

TEST(TerminalDevice, GivesTheTerminalBackWhileStoppedAndTakesItAgainOnContinue) {
  for (const Stop stop : {Stop{"Ctrl-Z", true}, Stop{"SIGTSTP", false}}) {
    // A shell with job control runs the probe, reports its stop, and brings
    // it back to the foreground.
    klopf_test::TerminalRunOptions options;
    options.arguments = {"-c", "set -m; ./klopf_device_probe keys; echo \"stopped $?\"; read -r line; fg"};
    options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "none"}};
    TerminalRun run("/bin/bash", options);
    ASSERT_TRUE(run.started()) << stop.name;
    ASSERT_TRUE(run.wait_for("\x1b[?25h")) << stop.name;
    run.type("a");
    ASSERT_TRUE(run.wait_for("97")) << stop.name;
    if (stop.by_key) {
      run.type("\x1a");
    } else {
      const std::vector<pid_t> probe = children_of(run.pid());
      ASSERT_EQ(probe.size(), 1u) << stop.name;
      kill(probe.front(), SIGTSTP);
    }
    ASSERT_TRUE(run.wait_for("stopped 148")) << stop.name << ": " << testing::PrintToString(run.output());
    const std::string& out = run.output();
    const std::size_t stopped = out.find("stopped 148");
    const std::size_t given_back = out.rfind(platform::terminal_give_back, stopped);
    EXPECT_NE(given_back, std::string::npos) << stop.name << ": stopped without giving the terminal back";
    EXPECT_GT(given_back, out.find(platform::terminal_take_over)) << stop.name;
    const termios stopped_settings = run.settings();
    EXPECT_TRUE(stopped_settings.c_lflag & ICANON) << stop.name;
    EXPECT_TRUE(stopped_settings.c_lflag & ECHO) << stop.name;
    run.type("\n");

    // Continued: the terminal is taken again and the screen drawn anew.
    ASSERT_TRUE(run.wait_for(std::string(platform::terminal_take_over), stopped)) << stop.name;
    const std::size_t taken_again = run.output().find(platform::terminal_take_over, stopped);
    ASSERT_TRUE(run.wait_for("97", taken_again)) << stop.name;
    EXPECT_FALSE(run.settings().c_lflag & ICANON) << stop.name;
    run.type("b");
    ASSERT_TRUE(run.wait_for("98", taken_again)) << stop.name;
    run.type("\x03");
    EXPECT_EQ(run.wait_for_exit(), 255) << stop.name;
  }
}

struct StalledEnd {
  const char* name;
  int signal;         // sent, or 0
  const char* typed;  // typed, or null
};

TEST(TerminalDevice, EndsOnABreakOrSignalWhileTheTerminalTakesNoOutput) {
  const StalledEnd ends[] = {
      {"SIGTERM", SIGTERM, nullptr},
      {"SIGINT", SIGINT, nullptr},
      {"Ctrl-C", 0, "\x03"},
  };
  for (const StalledEnd& end : ends) {
    // The probe writes numbers without end; the test stops reading them.
    TerminalRun run = run_on_terminal("klopf_probe", {"write_loop"});
    ASSERT_TRUE(run.started()) << end.name;
    // Nothing is read from the terminal: the program has taken it once its
    // keys are raw.
    ASSERT_TRUE(run.program().catches(SIGTERM, 20)) << end.name;
    for (int tries = 0; tries < 200 && (run.settings().c_lflag & ICANON); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(run.settings().c_lflag & ICANON) << end.name;
    // Long enough for the terminal's buffer to fill and a write to block.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (end.signal) run.program().signal(end.signal);
    if (end.typed) run.type(end.typed);
    const std::optional<klopf_test::Ended> ended = run.program().wait(20);
    ASSERT_TRUE(ended.has_value()) << end.name << ": still running while its terminal takes nothing";
    EXPECT_EQ(ended->exit_code, 255) << end.name;
  }
}

// ------------------------------------------- answers that are never keys

using klopf_test::hostile_answers;
using klopf_test::type_hostile_answers;

TEST(TerminalAnswersAreNoKeys, AtKlopfintrosDriverPrompt) {
  klopf_test::TerminalRunOptions options;
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "blocks"}};
  options.working_dir = klopf_test::fresh_directory("no_driver");
  TerminalRun run("klopfintro", options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("quit:"));
  const std::string keys = "abcdefghijkl";
  ASSERT_EQ(keys.size(), hostile_answers().size());
  type_hostile_answers(run, keys);
  run.type("\r");
  ASSERT_TRUE(run.wait_for("quit:", run.output().find("quit:") + 1));
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
  // The typed line as typed, and nothing else.
  const std::string last = final_print(run);
  EXPECT_NE(last.find("quit:\r\n" + keys + "\r\n"), std::string::npos) << testing::PrintToString(last);
}

TEST(TerminalAnswersAreNoKeys, InKlopfwerksMenu) {
  klopf_test::TerminalRunOptions options;
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "blocks"}};
  TerminalRun run("klopfwerk", options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\u2580"));
  // The digits of an answer would be menu choices: 4 a measuring mode.
  type_hostile_answers(run, "");
  EXPECT_FALSE(run.program().wait(0).has_value()) << "an answer's digit ended the program";
  run.type("5");
  EXPECT_EQ(run.wait_for_exit(), 0) << "an answer's digit chose a measuring mode";
}

TEST(TerminalSizes, AbsurdSizesEndOnSigtermAtOnce) {
  const struct {
    const char* name;
    int pixel_width, pixel_height;  // the terminal's own (0: not told)
    const char* answer;             // to the pixel size query
  } cases[] = {
      {"answer of 100000 pixels", 0, 0, "\x1b[4;100000;100000t\x1b[?62;4c"},
      {"answer of the largest int", 0, 0, "\x1b[4;2147483647;2147483647t\x1b[?62;4c"},
      {"terminal of 65535 pixels", 65535, 65535, nullptr},
  };
  for (const auto& c : cases) {
    for (const char* graphics : {"sixel", "kitty", "blocks"}) {
      klopf_test::TerminalRunOptions options;
      options.arguments = {"picture"};
      options.environment = {{"KLOPF_TERMINAL_GRAPHICS", graphics}};
      options.pixel_width = c.pixel_width;
      options.pixel_height = c.pixel_height;
      TerminalRun run("klopf_device_probe", options);
      ASSERT_TRUE(run.started());
      if (c.answer && std::string(graphics) != "blocks") {
        ASSERT_TRUE(run.wait_for("\x1b[14t")) << c.name << ", " << graphics;
        run.type(c.answer);
      }
      ASSERT_TRUE(run.wait_for(std::string(graphics) == "sixel"   ? "\x1bP0;1;0q"
                               : std::string(graphics) == "kitty" ? "\x1b_Ga=T"
                                                                  : "\u2580"))
          << c.name << ", " << graphics;
      run.program().signal(SIGTERM);
      EXPECT_EQ(run.wait_for_exit(), 255) << c.name << ", " << graphics;
      expect_terminal_given_back(run);
      // No picture larger than the largest screen.
      const std::size_t raster = run.output().find("\"1;1;");
      if (raster != std::string::npos) {
        EXPECT_LE(std::stoi(run.output().substr(raster + 5)), platform::max_pixel_side) << c.name;
      }
    }
  }
}

// ------------------------------------------------------- the terminal's file

TEST(TerminalOutput, ThroughTheShellsOwnFileLeavesItsFlagsAsTheyWere) {
  klopf_test::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.opened());
  const int flags_before = fcntl(terminal.terminal_fd(), F_GETFL);
  platform::TerminalOutput output;
  // As when the terminal has no name to open.
  ASSERT_TRUE(output.open_shared(terminal.terminal_fd()));
  EXPECT_EQ(fcntl(terminal.terminal_fd(), F_GETFL), flags_before);
  EXPECT_TRUE(output.write_within("hello", 500));
  EXPECT_EQ(fcntl(terminal.terminal_fd(), F_GETFL), flags_before) << "left non-blocking after a write";
  ASSERT_TRUE(terminal.collect_until_shown("hello", 10));
  // A write cut short by a full terminal gives the flags back too.
  const std::string lots(1 << 20, 'x');
  EXPECT_FALSE(output.write_within(lots, 50));
  EXPECT_EQ(fcntl(terminal.terminal_fd(), F_GETFL), flags_before) << "left non-blocking after a stall";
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
