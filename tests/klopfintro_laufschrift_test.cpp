// The scroll text after the title animation: the two windows frame by frame,
// the fixed lines around them, the key that ends it and the closing lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"

namespace {

using klopf_test::run_program;

// The scroll text starts when the animation's pauses are over.
constexpr int laufschrift_start_ms = 15500;
constexpr int frame_ms = 65 + 75;

// Frame k (from 1) writes the lower window at its start and the upper window
// 65 ms later; 100 ms into it both stand on the screen.
int frame_start_ms(int frame) { return laufschrift_start_ms + frame_ms * (frame - 1); }
int both_windows_shown_ms(int frame) { return frame_start_ms(frame) + 100; }

const std::u32string lower_text =
    U" Hier ist KLOPFWERK, der Tempomesser fuer alle DJs und Mixer: klopf mit und lies die BPM ab  .The end";
const std::u32string lower_tail = U"  -KLOPFWERK- -KLOPFWERK- -KLOPFWERK-  . sis intru is wrieten in VELOX-SYSTEM5 ";
const std::u32string upper_text =
    U"Ich grüße: Die ganze Jhgst.1* especially: Konrad,Gustav(2x),R 17,K.L.,M.P.,U.W. et NEBULO";
const std::u32string upper_tail = U"       ->Ich entschuldige mich hiermit  für diese besch***ene Laufschrift<-     ";
const std::u32string reading_hint = U" Erst unten lesen  ,dann oben!   (c)R17";

std::string utf8(const std::u32string& text) {
  std::string bytes;
  for (char32_t c : text) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else {  // every character of these texts lies below U+0800
      bytes += static_cast<char>(0xC0 | (c >> 6));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

std::string trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The window of frame `frame`: the line turned left frame - 1 times, its
// first 80 characters.
std::u32string window(const std::u32string& line, int frame) {
  const std::size_t turn = static_cast<std::size_t>(frame - 1) % line.size();
  return (line.substr(turn) + line.substr(0, turn)).substr(0, 80);
}

// The whole text screen as a snap writes it: 25 rows, trailing blanks trimmed.
std::vector<std::string> screen_of_frame(int frame) {
  std::vector<std::string> rows(25);
  rows[0] = "LOOK AT R17 !";
  rows[9] = trimmed(utf8(window(upper_text + upper_tail, frame)));
  rows[15] = std::string(9, ' ') + utf8(reading_hint);
  rows[19] = trimmed(utf8(window(lower_text + lower_tail, frame)));
  return rows;
}

std::string snap_script_for_frames(const std::vector<int>& frames, int end_key_ms) {
  std::string script;
  int cursor = 0;
  for (int frame : frames) {
    script += "wait " + std::to_string(both_windows_shown_ms(frame) - cursor) + "\n";
    script += "snap frame_" + std::to_string(frame) + "\n";
    cursor = both_windows_shown_ms(frame);
  }
  script += "wait " + std::to_string(end_key_ms - cursor) + "\nkey x\n";
  return script;
}

TEST(KlopfintroLaufschrift, WindowsMoveOneColumnPerFrameAndComeRound) {
  const std::vector<int> frames{1, 102, 170, 181};
  // Struck during frame 181's second pause: the loop ends after that frame.
  const int end_key_ms = both_windows_shown_ms(181) + 20;
  const auto run = run_program("klopfintro", snap_script_for_frames(frames, end_key_ms));
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;

  for (int frame : frames) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_EQ(run.lines("frame_" + std::to_string(frame) + ".txt"), screen_of_frame(frame));
  }
  // Frame 102 opens the lower window with the tail; the lower line (180
  // characters) is back after 180 frames, the upper (169) after 169.
  EXPECT_EQ(run.lines("frame_102.txt")[19], trimmed(utf8(lower_tail + lower_text.front())));
  EXPECT_EQ(run.lines("frame_181.txt")[19], run.lines("frame_1.txt")[19]);
  EXPECT_EQ(run.lines("frame_170.txt")[9], run.lines("frame_1.txt")[9]);
  EXPECT_NE(run.lines("frame_170.txt")[19], run.lines("frame_1.txt")[19]);

  // The key is tested after frame 181's pauses and left unread.
  EXPECT_NE(run.final_json().find("\"virtual_ms\": " + std::to_string(frame_start_ms(182))), std::string::npos)
      << run.final_json();
  EXPECT_NE(run.final_json().find("\"keys_waiting\": 1"), std::string::npos) << run.final_json();
}

std::vector<std::string> calls_from(const std::vector<std::string>& calls, const std::string& first) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == first) return {calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end()};
  }
  return {};
}

TEST(KlopfintroLaufschrift, KeyTypedDuringTheAnimationShowsExactlyOneFrame) {
  const auto run = run_program("klopfintro", "wait 1000\nkey q\n");
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  const std::string lower_window = "\"" + utf8(lower_text.substr(0, 80)) + "\"";
  const std::string upper_window = "\"" + utf8(upper_text.substr(0, 80)) + "\"";
  const std::vector<std::string> expected{
      "15500 closegraph",
      "15500 clear_screen",
      "15500 write_text \"LOOK AT R17 !\"",
      "15500 move_cursor 1 20",
      "15500 write_line " + lower_window,
      "15500 pause_ms 65",
      "15565 move_cursor 1 10",
      "15565 write_line " + upper_window,
      "15565 move_cursor 10 16",
      "15565 write_line \"" + utf8(reading_hint) + "\"",
      "15565 pause_ms 75",
      "15640 key_pressed => true",
      "15640 clear_screen",
      "15640 write_line \"Skate or Die! Keep on scratching! Make some TEKKKKNO! MIX and CUT!\"",
      "15640 write_line \"Wenn Ihr nicht wisst wohin Ihr Eure Weissmuster SCHICKEN sollt:\"",
      "15640 write_line \"KVR, Klopfgasse 17, 12345 Taktstadt\"",
      "15640 exit_program 0",
      "15640 set_exit_handler none",
      "15640 closegraph",
  };
  EXPECT_EQ(calls_from(run.lines("calls.log"), "15500 closegraph"), expected);
  EXPECT_NE(run.final_json().find("\"keys_waiting\": 1"), std::string::npos) << run.final_json();
}

TEST(KlopfintroLaufschrift, BreakWhileScrollingEndsWith255InTextMode) {
  // Struck in frame 4, in its pause: that pause ends there.
  const auto run = run_program("klopfintro", "wait 16000\nkey <Ctrl-Break>\n");
  EXPECT_EQ(run.exit_code, 255) << run.standard_error;
  const auto calls = run.lines("calls.log");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "16000 closegraph");
  EXPECT_NE(run.final_json().find("\"mode\": \"text\""), std::string::npos) << run.final_json();
  EXPECT_NE(run.screen().find("^C"), std::string::npos) << run.screen();
}

TEST(KlopfintroLaufschrift, ClosingLinesAndCursorAtTheEnd) {
  const auto run = run_program("klopfintro", "key x\n");
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  std::vector<std::string> expected(25);
  expected[0] = "Skate or Die! Keep on scratching! Make some TEKKKKNO! MIX and CUT!";
  expected[1] = "Wenn Ihr nicht wisst wohin Ihr Eure Weissmuster SCHICKEN sollt:";
  expected[2] = "KVR, Klopfgasse 17, 12345 Taktstadt";
  EXPECT_EQ(run.lines("screen.txt"), expected);
  const std::string final_state = run.final_json();
  EXPECT_NE(final_state.find("\"mode\": \"text\""), std::string::npos) << final_state;
  EXPECT_NE(final_state.find("\"cursor\": {\"column\": 1, \"row\": 4}"), std::string::npos) << final_state;
  EXPECT_NE(final_state.find("\"keys_waiting\": 1"), std::string::npos) << final_state;
}

}  // namespace
