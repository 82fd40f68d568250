// Keys struck far ahead of the program: 100 000 keystrokes waiting at once
// are read in order, none lost and none twice, by a program that only reads
// and by the tempo meter running 6250 measuring runs from them; and a
// terminal's input larger than the key queue loses nothing either.
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/spawned_program.h"

namespace {

using klopf_test::ProgramRun;

// The codes the program got from read_key, in order.
std::vector<int> codes_read(const ProgramRun& run) {
  std::vector<int> codes;
  std::istringstream calls(run.calls());
  const std::string marker = " read_key => ";
  for (std::string line; std::getline(calls, line);) {
    const std::size_t at = line.find(marker);
    if (at != std::string::npos) codes.push_back(std::stoi(line.substr(at + marker.size())));
  }
  return codes;
}

std::vector<int> repeated(const std::vector<int>& codes, int times) {
  std::vector<int> result;
  for (int i = 0; i < times; ++i) result.insert(result.end(), codes.begin(), codes.end());
  return result;
}

TEST(KeysStruckAhead, HundredThousandOfEveryKindAreReadInOrder) {
  // Eight keystrokes: letters, an umlaut, a digit, control keys and two
  // extended keys (0 and their scan code each).
  const std::vector<int> one_round{'a', 0x84, 'Z', '9', 13, 27, 0, 59, 0, 72};
  klopf_test::RunOptions options;
  options.arguments = {"read_key"};
  const ProgramRun run =
      klopf_test::run_program("klopf_probe", "repeat 12500 0 a\xC3\xA4Z9<Enter><Esc><F1><Up>\n", options);
  EXPECT_EQ(run.exit_code, 3) << "it reads on until the script is over";
  const std::vector<int> codes = codes_read(run);
  // Compared as a whole, so that a key lost or doubled anywhere shows.
  EXPECT_TRUE(codes == repeated(one_round, 12500)) << "read " << codes.size() << " codes";
  EXPECT_NE(run.final_json().find("\"keys_waiting\": 0}"), std::string::npos) << run.final_json();
}

TEST(KeysStruckAhead, MoreThanTheKeyQueueHoldsWaitForRoomAndAreAllReadInOrder) {
  // 300 000 codes struck at 0 ms, more than the queue's 2^18: the rest wait
  // as in a keyboard controller. An extended key (two codes) meets a queue
  // with one place left and must wait whole, not be cut or dropped.
  klopf_test::RunOptions options;
  options.arguments = {"read_key"};
  const ProgramRun run = klopf_test::run_program("klopf_probe", "repeat 100000 0 a<F1>\nwait 10\nkey z\n", options);
  EXPECT_EQ(run.exit_code, 3) << "it reads on until the script is over";
  std::vector<int> expected = repeated({'a', 0, 59}, 100000);
  expected.push_back('z');
  const std::vector<int> codes = codes_read(run);
  EXPECT_TRUE(codes == expected) << "read " << codes.size() << " codes";
  // The keys keep their times: the last comes at 10 ms, after all the others.
  const std::vector<std::string> calls = run.lines("calls.log");
  std::vector<std::string> reads;
  for (const std::string& line : calls) {
    if (line.find(" read_key => ") != std::string::npos) reads.push_back(line);
  }
  ASSERT_EQ(reads.size(), expected.size());
  EXPECT_EQ(reads[reads.size() - 2].substr(0, 2), "0 ") << reads[reads.size() - 2];
  EXPECT_EQ(reads.back(), "10 read_key => 122");
}

TEST(KeysStruckAhead, TheTempoMeterGetsEveryKeyBeyondTheQueue) {
  // 300 000 taps in the menu (each redraws it), then "5": it used to lose
  // the keys beyond the queue's room, the "5" with them, and end with 3.
  klopf_test::RunOptions options;
  options.timeout_seconds = 180;
  const ProgramRun run = klopf_test::run_program("klopfwerk", "repeat 300000 0 a\nkey 5\n", options);
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  const std::string calls = run.calls();
  std::size_t reads = 0;
  for (std::size_t at = 0; (at = calls.find(" read_key => ", at)) != std::string::npos; ++at) ++reads;
  EXPECT_EQ(reads, 300001u);
  EXPECT_NE(run.final_json().find("\"keys_waiting\": 0}"), std::string::npos) << run.final_json();
}

TEST(KeysStruckAhead, ABreakComesAtItsTimeWhileKeysWaitForRoom) {
  // The break does not wait behind keys that have no room yet.
  klopf_test::RunOptions options;
  options.arguments = {"pause"};
  const ProgramRun run =
      klopf_test::run_program("klopf_probe", "repeat 300000 0 a\nwait 50\nkey <Ctrl-Break>\n", options);
  EXPECT_EQ(run.exit_code, 255) << run.standard_error;
  EXPECT_NE(run.final_json().find("\"keys_waiting\": 0}"), std::string::npos) << run.final_json();
}

TEST(KeysStruckAhead, TheTempoMeterRunsAMeasuringRunForEverySixteen) {
  // A Fix run (the key "4" and 15 taps, all in one clock second) over and
  // over; then "5". A key lost or doubled would shift every later run.
  std::vector<int> one_run{'4'};
  for (char tap = 'a'; tap <= 'o'; ++tap) one_run.push_back(tap);
  const ProgramRun run = klopf_test::run_program("klopfwerk", "repeat 6250 0 4abcdefghijklmno\nkey 5\n");
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  std::vector<int> expected = repeated(one_run, 6250);
  expected.push_back('5');
  const std::vector<int> codes = codes_read(run);
  EXPECT_TRUE(codes == expected) << "read " << codes.size() << " codes";
  // The last run's readout: 15 taps in one second.
  const std::string calls = run.calls();
  const std::size_t last_tempo = calls.rfind("outtextxy 480 90 ");
  ASSERT_NE(last_tempo, std::string::npos);
  EXPECT_EQ(calls.substr(last_tempo, calls.find('\n', last_tempo) - last_tempo), "outtextxy 480 90 \"960\"");
  EXPECT_EQ(run.screen().substr(0, 4), "KVR>");
}

TEST(KeysStruckAhead, TerminalInputLargerThanTheKeyQueueLosesNothing) {
  // 400 000 bytes are more than the key queue holds (2^18 codes): the
  // terminal device must leave the rest unread until there is room.
  constexpr int byte_count = 400000;
  std::string input;
  for (int i = 0; i < byte_count; ++i) input += static_cast<char>('a' + i * 7 % 26);
  klopf_test::SpawnOptions options;
  options.arguments = {"read_key"};
  options.set = {{"KLOPF_DISPLAY", "terminal"}};
  options.unset = {"KLOPF_SCRIPT", "KLOPF_RECORD"};
  options.input_file = klopf_test::fresh_directory("input") / "keys.txt";
  std::ofstream(options.input_file, std::ios::binary) << input;
  klopf_test::SpawnedProgram program("klopf_probe", options);
  const std::optional<klopf_test::Ended> ended = program.wait(60);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 255) << "the end of the input is a break";

  // The final print: the codes of the last 23 bytes, one a row, then "^C".
  std::string expected;
  for (int i = byte_count - 23; i < byte_count; ++i) expected += std::to_string('a' + i * 7 % 26) + "\n";
  expected += "^C\n";
  const std::string printed = program.output();
  ASSERT_GE(printed.size(), expected.size());
  const std::size_t caret = printed.rfind("^C\n");
  ASSERT_NE(caret, std::string::npos) << printed;
  EXPECT_EQ(printed.substr(0, caret + 3), expected) << printed;
}

}  // namespace
