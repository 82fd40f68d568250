// The headless device's script language: good lines build the timeline, bad
// lines are refused with their line number and text.
#include "devices/headless/headless_script.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::Script;
using platform::ScriptKey;
using Kind = ScriptKey::Kind;

// A key that gives one character code, in code page 437, struck at t milliseconds.
ScriptKey ch(std::uint64_t t, std::uint8_t c) { return {t, Kind::character, c}; }
// A key without a character, such as F1 or an arrow; c is its extended code, 59 for F1.
ScriptKey ext(std::uint64_t t, std::uint8_t c) { return {t, Kind::extended, c}; }

// Parses a script that must be good. It uses EXPECT_TRUE because the ASSERT macros return without
// a value and cannot stand in a function that returns a Script; after a failure the caller gets
// whatever was parsed.
Script parsed(const std::string& text) {
  Script script;
  std::string error;
  EXPECT_TRUE(platform::parse_script(text, script, &error)) << error;
  return script;
}

struct ItemsCase {
  const char* items;
  std::vector<ScriptKey> keys;
};

class KeyItems : public ::testing::TestWithParam<ItemsCase> {};

TEST_P(KeyItems, BecomeKeystrokes) {
  std::vector<ScriptKey> keys;
  std::string error;
  // The 5 is an arbitrary time that each resulting key has to carry, since the items of one line
  // are struck together.
  ASSERT_TRUE(platform::parse_key_items(GetParam().items, 5, keys, &error)) << error;
  EXPECT_EQ(keys, GetParam().keys) << GetParam().items;
}

// A control letter gives its place in the alphabet, so <Ctrl-Z> is 26. The character < opens a key
// name and must be written <lt>, while > outside a name stands for itself. The UTF-8 letters come
// out as single code page 437 bytes, for instance 0x84 for the two bytes C3 A4.
INSTANTIATE_TEST_SUITE_P(
    Items, KeyItems,
    ::testing::Values(ItemsCase{"a b", {ch(5, 'a'), ch(5, ' '), ch(5, 'b')}},
                      ItemsCase{"3<Backspace>40<Enter>", {ch(5, '3'), ch(5, 8), ch(5, '4'), ch(5, '0'), ch(5, 13)}},
                      ItemsCase{"<Esc><Tab><Space><lt>", {ch(5, 27), ch(5, 9), ch(5, ' '), ch(5, '<')}},
                      ItemsCase{"<Ctrl-A><Ctrl-D><Ctrl-Z>", {ch(5, 1), ch(5, 4), ch(5, 26)}},
                      ItemsCase{"<F1><F10><F11><F12>", {ext(5, 59), ext(5, 68), ext(5, 133), ext(5, 134)}},
                      ItemsCase{"<Up><Down><Left><Right>", {ext(5, 72), ext(5, 80), ext(5, 75), ext(5, 77)}},
                      ItemsCase{"<Home><End><PgUp><PgDn><Ins><Del>",
                                {ext(5, 71), ext(5, 79), ext(5, 73), ext(5, 81), ext(5, 82), ext(5, 83)}},
                      ItemsCase{"<Ctrl-Break>", {{5, Kind::break_key, 0}}},
                      ItemsCase{"\xC3\xA4\xC3\x9F\xC3\x9C", {ch(5, 0x84), ch(5, 0xE1), ch(5, 0x9A)}},
                      ItemsCase{">", {ch(5, '>')}}));

TEST(Script, CommandsPlaceEventsOnTheTimeline) {
  Script script = parsed(
      "# a comment\n"
      "\n"
      "wait 500\n"
      "key 4\n"
      "repeat 3 1000 a<F1>\n"
      "   snap readout\n"
      "clock 23:59:58.25\n"
      "key 5\r\n");
  // repeat strikes its items first and waits afterwards, also after the last round: three rounds
  // from 500 give 500, 1500 and 2500 and leave the time at 3500. The snap, the clock and the last
  // key all fall there, as none of them moves the time. The last line also shows that a CR before
  // the line feed is accepted.
  std::vector<ScriptKey> expected = {ch(500, '4'),  ch(500, 'a'),  ext(500, 59),  ch(1500, 'a'),
                                     ext(1500, 59), ch(2500, 'a'), ext(2500, 59), ch(3500, '5')};
  EXPECT_EQ(script.keys, expected);
  ASSERT_EQ(script.snaps.size(), 1u);
  EXPECT_EQ(script.snaps[0].time_ms, 3500u);
  EXPECT_EQ(script.snaps[0].name, "readout");
  // The count is in codes, not keys: one for the 4, then three rounds of a (one) and F1 (two), 10
  // in all.
  EXPECT_EQ(script.snaps[0].codes_before, 1u + 3u * 3u);  // F1 is two codes
  ASSERT_EQ(script.clocks.size(), 1u);
  EXPECT_EQ(script.clocks[0].time_ms, 3500u);
  EXPECT_EQ(script.clocks[0].time.hour, 23);
  EXPECT_EQ(script.clocks[0].time.minute, 59);
  EXPECT_EQ(script.clocks[0].time.second, 58);
  EXPECT_EQ(script.clocks[0].time.hundredths, 25);
}

TEST(Script, EmptyScriptHasNoEvents) {
  Script script = parsed("");
  EXPECT_TRUE(script.keys.empty());
  EXPECT_TRUE(script.snaps.empty());
}

// A line the parser must refuse. The reason is matched anywhere in the message, while the quoted
// line must match in full.
struct BadLine {
  const char* line;
  const char* reason;  // a part of the message
  // How the message shows the line, when not as it is: escaped and cut.
  const char* shown = nullptr;
};

class BadScriptLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadScriptLine, IsRefusedNamingLineAndText) {
  const BadLine& c = GetParam();
  // The bad line stands third, behind a good line and a comment, so the expected number 3 holds
  // only if comments are counted. The good line after it must not change the error.
  std::string text = std::string("key ok\n# fine\n") + c.line + "\nkey never\n";
  Script script;
  std::string error;
  ASSERT_FALSE(platform::parse_script(text, script, &error)) << c.line;
  const std::string shown = c.shown ? c.shown : c.line;
  // rfind at position 0 tests for a prefix: the message has to begin with the line number and the
  // quoted text.
  EXPECT_EQ(error.rfind("line 3: \"" + shown + "\": ", 0), 0u) << error;
  EXPECT_NE(error.find(c.reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadScriptLine,
    ::testing::Values(
        BadLine{"press a", "unknown command \"press\""}, BadLine{"Key a", "unknown command"},
        BadLine{"wait", "wait MS"}, BadLine{"wait -5", "wait MS"}, BadLine{"wait 1.5", "wait MS"},
        BadLine{"wait 99999999999", "wait MS"}, BadLine{"wait 10 20", "wait MS"}, BadLine{"key", "key ITEMS"},
        BadLine{"key <Foo>", "unknown key <Foo>"}, BadLine{"key a<Enter", "without \">\""},
        BadLine{"key <enter>", "unknown key <enter>"}, BadLine{"key \xE2\x82\xAC", "no code page 437 character"},
        BadLine{"key \xFF", "no UTF-8", "key \\xff"}, BadLine{"repeat 3 100", "repeat N MS ITEMS"},
        BadLine{"repeat x 100 a", "repeat N MS ITEMS"}, BadLine{"repeat 3 a", "repeat N MS ITEMS"},
        BadLine{"clock 12:00", "HH:MM:SS.hh"}, BadLine{"clock 24:00:00.00", "HH:MM:SS.hh"},
        BadLine{"clock 12:60:00.00", "HH:MM:SS.hh"}, BadLine{"snap", "snap NAME"}, BadLine{"snap ../x", "snap NAME"},
        BadLine{"snap a b", "snap NAME"},
        // A file whose lines end in CR alone is one line with CRs inside.
        BadLine{"key a\rwait 100\rkey b", "carriage return", "key a\\x0dwait 100\\x0dkey b"},
        // Raw control characters are no keystrokes: they have names.
        BadLine{"key a\x1b[2Jb", "control character", "key a\\x1b[2Jb"},
        BadLine{"key a\tb", "control character", "key a\\x09b"},
        BadLine{"key a\x7f", "control character", "key a\\x7f"},
        BadLine{"key a\x01", "control character", "key a\\x01"},
        BadLine{"key \xC2\x9B"
                "2J",
                "no code page 437", "key \\u009b2J"},
        BadLine{"press \x1b]0;title\x07", "unknown command", "press \\x1b]0;title\\x07"},
        BadLine{"press \"a\\b\"", "unknown command", "press \\\"a\\\\b\\\""},
        // Snaps that would overwrite the record's own files.
        BadLine{"snap screen", "would overwrite a record"}, BadLine{"snap graphics", "would overwrite a record"},
        BadLine{"snap final", "would overwrite a record"}, BadLine{"snap calls", "would overwrite a record"},
        BadLine{"snap tones", "would overwrite a record"},
        // A script's time stays within 24 hours.
        BadLine{"wait 86400001", "24 hours"}, BadLine{"repeat 1000 86401 a", "24 hours"}),
    [](const testing::TestParamInfo<BadLine>& tested) { return std::to_string(tested.index); });

TEST(BadScriptLines, ALongLineIsShownCut) {
  // The fault is the very last byte, so the parser has to go through all five million characters
  // and still quote only the start.
  const std::string line = "key " + std::string(5'000'000, 'x') + "\x1b";
  Script script;
  std::string error;
  ASSERT_FALSE(platform::parse_script(line + "\n", script, &error));
  // The quoted part is cut at 60 characters: "key " and 56 of the x, followed by three dots.
  EXPECT_EQ(error, "line 1: \"key " + std::string(56, 'x') +
                       "...\": a control character \"\\x1b\" among the "
                       "keystrokes (name it: <Tab>, <Enter>, <Ctrl-A> ...)");
}

TEST(BadScriptLines, TwoSnapsOfOneNameAndTheTimeLimit) {
  Script script;
  std::string error;
  EXPECT_FALSE(platform::parse_script("snap a\nwait 10\nsnap a\n", script, &error));
  EXPECT_EQ(error, "line 3: \"snap a\": snap \"a\" is taken by an earlier snap");
  // Up to the limit is fine, one more millisecond is not.
  EXPECT_TRUE(platform::parse_script("wait 86399000\nrepeat 2 500 a\nkey b\n", script, &error)) << error;
  EXPECT_EQ(script.keys.back().time_ms, platform::script_time_limit_ms);
  EXPECT_FALSE(platform::parse_script("wait 86399000\nrepeat 2 500 a\nwait 1\n", script, &error));
  EXPECT_EQ(error, "line 3: \"wait 1\": the script's time would pass 86400000 ms (24 hours)");
}

}  // namespace
