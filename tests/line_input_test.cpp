// Line editing and number reading, driven by lists of keys.
#include "console/line_input.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Keys from a string; the echo is kept as text: characters as typed, "<" for
// an erased character and "|" for the line end.
class ScriptedIo : public platform::LineIo {
 public:
  explicit ScriptedIo(std::string keys) : keys_(std::move(keys)) {}
  // When the script runs out this records a failure and answers Enter, so that the editing under
  // test can finish its line instead of asking for keys for ever.
  std::uint8_t next_key() override {
    if (next_ >= keys_.size()) {
      ADD_FAILURE() << "the editing asked for more keys than scripted";
      return 13;
    }
    // The cast keeps bytes above 127 positive: "\x84" arrives as 132 even where char is signed.
    return static_cast<std::uint8_t>(keys_[next_++]);
  }
  void begin_line() override { ++lines_begun; }
  void echo(std::uint8_t c) override { echoed += static_cast<char>(c); }
  void erase() override { echoed += '<'; }
  void end_line() override { echoed += '|'; }
  // Catches the opposite mistake to the failure in next_key: a line that ended before all scripted
  // keys were used.
  bool all_keys_taken() const { return next_ == keys_.size(); }

  std::string echoed;
  int lines_begun = 0;

 private:
  std::string keys_;
  std::size_t next_ = 0;
};

struct EditCase {
  const char* what;
  std::string keys;
  std::string previous;
  std::string line;
  std::string echo;
};

class LineEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditing, GivesTheLineAndItsEcho) {
  const EditCase& c = GetParam();
  ScriptedIo io(c.keys);
  ShortString line;
  platform::edit_line(io, c.previous, line);
  EXPECT_EQ(std::string(line.view()), c.line);
  EXPECT_EQ(io.echoed, c.echo);
  EXPECT_TRUE(io.all_keys_taken());
}

// These are std::string objects so that a literal can be joined to them with +.
const std::string enter = "\r";
const std::string esc = "\x1b";
const std::string backspace = "\b";

// Recall copies from the previous line at the position the new line has reached: with "hello"
// before, X and Ctrl-D give "Xe", and h and Ctrl-F give "hello". Past the previous line's end
// nothing is added or echoed. Some literals are split because a hex escape swallows every hex
// digit after it, so "\x13c" would be one character. The extended key is built with an explicit
// length of 4, since its zero byte would otherwise end the string.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditing,
    ::testing::Values(EditCase{"plain", "abc" + enter, "", "abc", "abc|"}, EditCase{"empty line", enter, "", "", "|"},
                      EditCase{"backspace", "3" + backspace + "40" + enter, "", "40", "3<40|"},
                      EditCase{"ctrl_s_deletes_one",
                               "ab\x13"
                               "c" +
                                   enter,
                               "", "ac", "ab<c|"},
                      EditCase{"backspace_on_empty_line", backspace + "x" + enter, "", "x", "x|"},
                      EditCase{"esc_deletes_all", "abc" + esc + "d" + enter, "", "d", "abc<<<d|"},
                      EditCase{"ctrl_a_deletes_all", "ab\x01" + enter, "", "", "ab<<|"},
                      EditCase{"ctrl_d_recalls_one", "\x04\x04" + enter, "hello", "he", "he|"},
                      EditCase{"ctrl_d_goes_on_after_typing", "X\x04" + enter, "hello", "Xe", "Xe|"},
                      EditCase{"ctrl_f_recalls_rest", "h\x06" + enter, "hello", "hello", "hello|"},
                      EditCase{"ctrl_d_past_previous_end", "hello!\x04\x06" + enter, "hello", "hello!", "hello!|"},
                      EditCase{"recall_without_previous", "\x04\x06" + enter, "", "", "|"},
                      EditCase{"other_control_keys_ignored",
                               "a\t\x02\n\x1a"
                               "b" +
                                   enter,
                               "", "ab", "ab|"},
                      EditCase{"extended_key_ignored_with_its_scan_code", std::string("a\0Hb", 4) + enter, "", "ab",
                               "ab|"},
                      EditCase{"umlaut_byte", "\x84" + enter, "", "\x84", "\x84|"}),
    [](const auto& tested) {
      // GoogleTest allows no blanks in test names, so "empty line" becomes "empty_line".
      std::string name = tested.param.what;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

TEST(LineEditingLimit, KeepsAtMost126Characters) {
  // Of the 130 sevens 126 are kept and echoed. Ctrl-F then adds nothing although the previous line
  // has 200 characters. Backspace leaves 125, which makes room for the x.
  ScriptedIo io(std::string(130, '7') + "\x06" + backspace + "x" + enter);
  ShortString line;
  platform::edit_line(io, std::string(200, 'p'), line);
  EXPECT_EQ(std::string(line.view()), std::string(125, '7') + "x");
  EXPECT_EQ(io.echoed, std::string(126, '7') + "<x|");
}

// An empty value means that the token must be refused.
struct TokenCase {
  const char* token;
  std::optional<std::int32_t> value;
};

class IntegerToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(IntegerToken, ParsesOrRefuses) {
  EXPECT_EQ(platform::parse_integer_token(GetParam().token), GetParam().value) << GetParam().token;
}

// "$" starts a hexadecimal number, so "$1F" is 16 + 15 = 31, and a sign before or after the "$" is
// refused. The cases sit on both ends of the 32-bit range and one step beyond. Leading zeros do
// not count towards overflow, however many there are.
INSTANTIATE_TEST_SUITE_P(
    Tokens, IntegerToken,
    ::testing::Values(TokenCase{"12", 12}, TokenCase{"0", 0}, TokenCase{"007", 7}, TokenCase{"-5", -5},
                      TokenCase{"+7", 7}, TokenCase{"$1F", 31}, TokenCase{"$1f", 31}, TokenCase{"-$10", std::nullopt},
                      TokenCase{"+$10", std::nullopt}, TokenCase{"-$1F", std::nullopt}, TokenCase{"$-1F", std::nullopt},
                      TokenCase{"2147483647", 2147483647}, TokenCase{"-2147483648", INT32_MIN},
                      TokenCase{"$7FFFFFFF", 2147483647}, TokenCase{"2147483648", std::nullopt},
                      TokenCase{"-2147483649", std::nullopt}, TokenCase{"99999999999", std::nullopt},
                      TokenCase{"$100000000", std::nullopt}, TokenCase{"000000000000000000000000012", 12},
                      TokenCase{"abc", std::nullopt}, TokenCase{"1.5", std::nullopt}, TokenCase{"-", std::nullopt},
                      TokenCase{"+", std::nullopt}, TokenCase{"$", std::nullopt}, TokenCase{"12a", std::nullopt},
                      TokenCase{"$G", std::nullopt}, TokenCase{"--1", std::nullopt}, TokenCase{"1-", std::nullopt}));

// What a row of read_integer calls gives for typed lines: a number, or "none".
std::vector<std::string> read_integers(const std::string& keys, int reads) {
  ScriptedIo io(keys);
  // One TypedInput serves all the reads, because it holds the rest of a typed line from one read
  // to the next.
  platform::TypedInput input;
  std::vector<std::string> results;
  for (int i = 0; i < reads; ++i) {
    // Should read_integer report success without storing a number, -999 would show up in the
    // results.
    std::int32_t value = -999;
    results.push_back(input.read_integer(io, value) ? std::to_string(value) : "none");
  }
  EXPECT_TRUE(io.all_keys_taken()) << "reads waited for fewer lines than typed";
  return results;
}

// The number of expected results also sets how many reads are made.
struct ReadCase {
  const char* what;
  std::string keys;
  std::vector<std::string> results;
};

class ReadInteger : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadInteger, TakesTokensFromTypedLines) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(read_integers(c.keys, static_cast<int>(c.results.size())), c.results);
}

// A refused token is used up like a good one: "99999999999 8" gives no value and then 8, without a
// second line. Empty and blank lines yield no result of their own; reading goes on to the next
// line until a token comes.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadInteger,
    ::testing::Values(ReadCase{"two_numbers_on_one_line", "12 34\r", {"12", "34"}},
                      ReadCase{"hex_and_signs", "$1F -5 +7\r", {"31", "-5", "7"}},
                      ReadCase{"a_sign_before_hex_is_no_value", "-$1F 3\r", {"none", "3"}},
                      ReadCase{"too_big_is_no_value_and_the_rest_is_kept", "99999999999 8\r", {"none", "8"}},
                      ReadCase{"no_numbers", "abc 1.5 -\r", {"none", "none", "none"}},
                      ReadCase{"empty_lines_before_a_number", "\r\r  \r42\r", {"42"}},
                      ReadCase{"refused_then_accepted_without_a_new_line", "2 30\r", {"2", "30"}},
                      ReadCase{"blanks_around", "   5   \r6\r", {"5", "6"}},
                      ReadCase{"the_rest_waits_across_lines", "1\r2 3\r", {"1", "2", "3"}}),
    [](const auto& tested) { return std::string(tested.param.what); });

// The first read begins two lines, the empty one and "7 8", and takes the 7. The second read finds
// the 8 in what is left, so it begins no line and echoes nothing.
TEST(ReadIntegerEcho, EachTypedLineIsEchoedOnce) {
  ScriptedIo io("\r7 8\r");
  platform::TypedInput input;
  std::int32_t a = 0, b = 0;
  ASSERT_TRUE(input.read_integer(io, a));
  ASSERT_TRUE(input.read_integer(io, b));
  EXPECT_EQ(io.echoed, "|7 8|");
  EXPECT_EQ(io.lines_begun, 2);
}

// Reading the number stops right after the 12, so the blank behind it belongs to the rest. Only
// when that rest is used up does read_line ask for a new line.
TEST(TypedInputLines, ReadLineTakesTheRestThatReadIntegerLeft) {
  ScriptedIo io("12 rest of it\rnext\r");
  platform::TypedInput input;
  std::int32_t value = 0;
  ASSERT_TRUE(input.read_integer(io, value));
  ShortString line;
  input.read_line(io, line);
  EXPECT_EQ(std::string(line.view()), " rest of it");
  input.read_line(io, line);
  EXPECT_EQ(std::string(line.view()), "next");
}

TEST(TypedInputLines, CtrlFBringsBackTheLastTypedLine) {
  // The second line is still empty when Ctrl-F comes, so the whole of "first" is recalled before
  // the "!" is added.
  ScriptedIo io("first\r\x06!\r");
  platform::TypedInput input;
  ShortString line;
  input.read_line(io, line);
  input.read_line(io, line);
  EXPECT_EQ(std::string(line.view()), "first!");
}

}  // namespace
