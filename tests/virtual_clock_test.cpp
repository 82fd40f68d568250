// The virtual clock's channel from outside: a setting that names no socket
// refuses the start, and a bad line (or the test's end closed) ends the
// program with a clear message instead of a wait that never ends.
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/spawned_program.h"
#include "support/terminal_run.h"
#include "support/virtual_clock_channel.h"

namespace {

constexpr int refused_setting_exit_code = 2;
constexpr int clock_fault_exit_code = 3;

TEST(VirtualClockSetting, ANameOfNoSocketRefusesTheStart) {
  // 0 is standard input, /dev/null here: open, but no socket.
  for (const char* value : {"", "abc", "-1", "3x", "99999", "0"}) {
    SCOPED_TRACE(std::string("KLOPF_VIRTUAL_CLOCK=") + value);
    klopf_test::SpawnOptions options;
    options.set = {{"KLOPF_DISPLAY", "terminal"}, {"KLOPF_TERMINAL_GRAPHICS", "lines"}, {"KLOPF_VIRTUAL_CLOCK", value}};
    options.unset = {"KLOPF_ADAPTER", "KLOPF_SCRIPT", "KLOPF_RECORD", "KLOPF_TRANSCRIPT"};
    klopf_test::SpawnedProgram program("klopfwerk", options);
    const std::optional<klopf_test::Ended> ended = program.wait(60);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exit_code, refused_setting_exit_code);
    EXPECT_NE(
        program.errors().find(std::string("KLOPF_VIRTUAL_CLOCK=") + value + " is not an open socket's descriptor"),
        std::string::npos)
        << program.errors();
    EXPECT_EQ(program.output(), "");
  }
}

struct BadChannel {
  const char* name;
  std::string line;  // empty: the test hangs up instead
  std::string said;
};

TEST(VirtualClockChannel, ABadLineOrAHangUpEndsTheProgramWithWhatWentWrong) {
  const std::string rule = " is not \"advance N ms\" (N at most 86400000)";
  const BadChannel cases[] = {
      {"no number", "advance ms\n", "\"advance ms\"" + rule},
      {"no unit", "advance 5\n", "\"advance 5\"" + rule},
      {"not a number", "advance five ms\n", "\"advance five ms\"" + rule},
      {"negative", "advance -5 ms\n", "\"advance -5 ms\"" + rule},
      {"more than a day", "advance 86400001 ms\n", "\"advance 86400001 ms\"" + rule},
      {"too large for any clock", "advance 99999999999999999999999 ms\n",
       "\"advance 99999999999999999999999 ms\"" + rule},
      {"a carriage return", "advance 5 ms\r\n", "\"advance 5 ms\\x0d\"" + rule},
      {"another word", "ADVANCE 5 ms\n", "\"ADVANCE 5 ms\"" + rule},
      {"an empty line", "\n", "\"\"" + rule},
      {"endless", std::string(100, 'a'), "a line longer than 64 bytes"},
      {"hung up", "", "the test closed the channel"},
  };
  for (const BadChannel& bad : cases) {
    SCOPED_TRACE(bad.name);
    klopf_test::VirtualClockChannel clock;
    klopf_test::TerminalRunOptions options;
    options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "lines"}};
    options.clock = &clock;
    klopf_test::TerminalRun run("klopfwerk", options);
    ASSERT_TRUE(run.started());
    // Waiting in the menu, on a good line.
    ASSERT_TRUE(clock.advance(500)) << clock.trouble();
    ASSERT_TRUE(run.wait_for("5.X\r\n"));
    if (bad.line.empty()) {
      clock.hang_up();
    } else {
      clock.send(bad.line);
    }
    EXPECT_EQ(run.wait_for_exit(), clock_fault_exit_code);
    EXPECT_NE(run.output().find("virtual clock: " + bad.said), std::string::npos) << run.output();
  }
}

// The probe prints the time of day and pauses 1010 ms, three times: on the
// virtual clock the day starts at noon, as on the headless device, and each
// pause ends at its very millisecond, not one before.
TEST(VirtualClockTime, TheDayStartsAtNoonAndAPauseEndsAtItsMillisecond) {
  klopf_test::VirtualClockChannel clock;
  klopf_test::TerminalRunOptions options;
  options.arguments = {"clock"};
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "lines"}};
  options.clock = &clock;
  klopf_test::TerminalRun run("klopf_probe", options);
  ASSERT_TRUE(run.started());
  constexpr std::uint64_t pause_ms = 1010;
  const char* const times[] = {"12:0:0.0\r\n", "12:0:1.1\r\n", "12:0:2.2\r\n"};
  ASSERT_TRUE(clock.advance(0)) << clock.trouble();
  ASSERT_TRUE(run.wait_for(times[0]));
  for (std::uint64_t pause = 1; pause < std::size(times); ++pause) {
    ASSERT_TRUE(clock.advance_to(pause * pause_ms - 1)) << clock.trouble();
    EXPECT_EQ(run.output().find(times[pause]), std::string::npos) << "a pause ended a millisecond early";
    ASSERT_TRUE(clock.advance_to(pause * pause_ms)) << clock.trouble();
    EXPECT_TRUE(run.wait_for(times[pause])) << run.output();
  }
  EXPECT_FALSE(clock.advance(pause_ms)) << "still running: " << clock.trouble();
  EXPECT_EQ(run.wait_for_exit(), 0);
}

}  // namespace
