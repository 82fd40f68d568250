// The text mirror against the screen: both programs run on the headless
// device with snaps, and each text must be in the mirror (as texts.log
// replays it) exactly while the snaps show it: absent before its pixels
// appear, present with them, absent again once it is overdrawn.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "recording/png_image.h"
#include "support/files.h"
#include "support/program_run.h"
#include "support/spawned_program.h"

namespace {

using klopf_test::ProgramRun;
using klopf_test::run_program;

struct TextChange {
  std::uint64_t ms;
  bool appeared;
  std::string text;  // X Y "TEXT"
};

// Whether `text` reads `form`, where 9 stands for any digit, - for an
// optional minus sign before digits and everything else for itself; "*" at
// the end of the form takes any rest.
bool reads_as(std::string_view text, std::string_view form) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form[i] == '*' && i + 1 == form.size()) return true;
    if (form[i] == '-') {
      if (at < text.size() && text[at] == '-') ++at;
      continue;
    }
    if (form[i] == '9' && i + 1 < form.size() && form[i + 1] == '+') {
      const std::size_t start = at;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      if (at == start) return false;
      ++i;
      continue;
    }
    if (at >= text.size()) return false;
    if (form[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[at])) : text[at] != form[i]) return false;
    ++at;
  }
  return at == text.size();
}

// A change as the records write it, without its time: "+ X Y "TEXT"".
bool is_change(std::string_view change) {
  return reads_as(change, "+ -9+ -9+ \"*") || reads_as(change, "- -9+ -9+ \"*");
}

std::vector<TextChange> text_changes(const ProgramRun& run) {
  std::vector<TextChange> changes;
  for (const std::string& line : run.lines("texts.log")) {
    const std::size_t space = line.find(' ');
    const bool well_formed =
        reads_as(line, "9+ *") && space != std::string::npos && is_change(line.substr(space + 1)) && line.back() == '"';
    EXPECT_TRUE(well_formed) << line;
    if (!well_formed) continue;
    changes.push_back({std::stoull(line.substr(0, space)), line[space + 1] == '+', line.substr(space + 3)});
  }
  return changes;
}

// A moment of the run: a snap, and where it falls among the changes of its
// millisecond. A snap taken while the program waits for a key that comes
// later is taken when that key comes, before the program acts on it.
struct Moment {
  const char* snap;
  std::uint64_t ms;
  bool after_changes_of_that_ms;
};
// A snap still pending when the program ends shows the final screen.
constexpr std::uint64_t at_the_end = UINT64_MAX;

// The texts shown at a moment, replayed from the changes; a text that goes
// which was not there is a fault of the log.
std::multiset<std::string> mirror_at(const std::vector<TextChange>& changes, const Moment& at) {
  std::multiset<std::string> shown;
  for (const TextChange& change : changes) {
    if (change.ms > at.ms || (change.ms == at.ms && !at.after_changes_of_that_ms)) break;
    if (change.appeared) {
      shown.insert(change.text);
      continue;
    }
    const auto found = shown.find(change.text);
    EXPECT_NE(found, shown.end()) << change.ms << " - " << change.text << " was not shown";
    if (found != shown.end()) shown.erase(found);
  }
  return shown;
}

struct Region {
  int left, top, right, bottom;
};

bool pixels_differ(const ProgramRun& run, const char* snap_a, const char* snap_b, const Region& region) {
  platform::RgbImage a, b;
  EXPECT_TRUE(platform::read_png(run.record_dir / (std::string(snap_a) + ".png"), a)) << snap_a;
  EXPECT_TRUE(platform::read_png(run.record_dir / (std::string(snap_b) + ".png"), b)) << snap_b;
  if (a.width != b.width || a.height != b.height) return true;
  for (int y = region.top; y <= region.bottom; ++y) {
    for (int x = region.left; x <= region.right; ++x) {
      const platform::Rgb p = a.at(x, y), q = b.at(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b) return true;
    }
  }
  return false;
}

// Whether a snap's text shows a text-mode entry ("1 2 \"KVR\"": row 2 reads
// KVR from column 1, blank before it).
bool row_shows(const std::string& snap_text, const std::string& entry) {
  const std::size_t open = entry.find('"');
  const int column = std::stoi(entry), row = std::stoi(entry.substr(entry.find(' ')));
  const std::string text = entry.substr(open + 1, entry.size() - open - 2);
  std::istringstream lines(snap_text);
  std::string line;
  for (int i = 0; i < row && std::getline(lines, line); ++i) {
  }
  const std::size_t start = static_cast<std::size_t>(column - 1);
  return line.size() >= start && line.find_first_not_of(' ') == start && line.substr(start) == text;
}

struct MirrorCase {
  const char* name;
  const char* program;
  bool without_data_files;  // klopfintro then asks for the driver's directory
  std::string script;
  std::string text;  // as texts.log writes it: X Y "TEXT"
  Moment before;     // not yet on the screen (snap null: the text is the first thing drawn)
  Moment shown;
  Moment after;   // overdrawn (snap null: it stays to the end)
  Region pixels;  // graphics: where its pixels are; text mode: unused (the snap's text is read)
  bool text_mode;
};

// klopfwerk's FIX run, with snaps between its steps.
const std::string fix_run =
    "snap menu\nwait 500\nkey 4\nsnap prompt\nrepeat 14 1000 a\nsnap before_last\nwait 500\nkey a\n"
    "snap readout\nwait 1000\nkey 5\nwait 2000\nsnap farewell_start\nwait 6000\nsnap farewell\n";
// VARIABEL with a typed count of 3 and three taps.
const std::string variabel_run =
    "wait 500\nkey 2\nsnap prompt\nwait 500\nkey 3\nsnap echo\nwait 500\nkey <Enter>\nsnap counting\n"
    "wait 500\nrepeat 2 1000 a\nsnap before_last\nwait 500\nkey a\nsnap readout\nwait 1000\nkey 5\n";
const std::string automatik_run =
    "wait 500\nkey 1\nsnap prompt\nrepeat 3 1000 a\nsnap before_last\nwait 500\nkey a\nsnap readout\n"
    "wait 1000\nkey s\nwait 1000\nkey 5\n";
const std::string exakt_run =
    "wait 500\nkey 3\nrepeat 244 1000 a\nsnap before_last\nwait 500\nkey a\nsnap readout\nwait 1000\nkey 5\n";
// klopfintro asking for the driver's directory, then its animation, the
// scrolling text and, after a key, its closing lines.
std::string intro_run() {
  return "wait 100\nsnap prompt\nkey " + klopf_test::bin_dir().string() +
         "<Enter>\nwait 1003\nsnap title\nwait 20000\nsnap scrolling\nwait 500\nkey x\nsnap closing\n";
}

const Region fix_prompt_pixels{115, 67, 139, 85};
const Region tempo_pixels{468, 90, 492, 138};
const Region tolerance_pixels{488, 290, 512, 338};

std::vector<MirrorCase> cases() {
  return {
      {"menu title",
       "klopfwerk",
       false,
       fix_run,
       "135 25 \"MENÜ\"",
       {},
       {"menu", 0, true},
       {"prompt", 500, true},
       {123, 25, 147, 73},
       false},
      {"menu entry",
       "klopfwerk",
       false,
       fix_run,
       "145 275 \"4.FIX\"",
       {},
       {"menu", 0, true},
       {"prompt", 500, true},
       {133, 275, 157, 305},
       false},
      {"FIX prompt",
       "klopfwerk",
       false,
       fix_run,
       "127 67 \"Start mit Taste!\"",
       {"menu", 0, true},
       {"prompt", 500, true},
       {"readout", 15000, true},
       fix_prompt_pixels,
       false},
      {"FIX tempo",
       "klopfwerk",
       false,
       fix_run,
       "480 90 \"64\"",
       {"before_last", 15000, false},
       {"readout", 15000, true},
       {},
       tempo_pixels,
       false},
      {"FIX tolerance",
       "klopfwerk",
       false,
       fix_run,
       "500 290 \"8\"",
       {"before_last", 15000, false},
       {"readout", 15000, true},
       {},
       tolerance_pixels,
       false},
      {"tempo placeholder",
       "klopfwerk",
       false,
       fix_run,
       "480 90 \"BPM\"",
       {},
       {"before_last", 15000, false},
       {"readout", 15000, true},
       tempo_pixels,
       false},
      {"VARIABEL prompt",
       "klopfwerk",
       false,
       variabel_run,
       "127 47 \"Auflösung?\"",
       {},
       {"prompt", 500, true},
       {"readout", 4500, true},
       {115, 47, 139, 65},
       false},
      {"VARIABEL echo",
       "klopfwerk",
       false,
       variabel_run,
       "0 0 \"3\"",
       {"prompt", 500, true},
       {"echo", 1000, true},
       {"counting", 1500, true},
       {0, 0, 7, 15},
       false},
      {"VARIABEL start",
       "klopfwerk",
       false,
       variabel_run,
       "127 67 \"Start mit Taste!\"",
       {"echo", 1000, true},
       {"counting", 1500, true},
       {"readout", 4500, true},
       fix_prompt_pixels,
       false},
      {"VARIABEL tempo",
       "klopfwerk",
       false,
       variabel_run,
       "480 90 \"80\"",
       {"before_last", 4500, false},
       {"readout", 4500, true},
       {},
       tempo_pixels,
       false},
      {"VARIABEL tolerance",
       "klopfwerk",
       false,
       variabel_run,
       "500 290 \"40\"",
       {"before_last", 4500, false},
       {"readout", 4500, true},
       {},
       tolerance_pixels,
       false},
      {"AUTOMATIK prompt",
       "klopfwerk",
       false,
       automatik_run,
       "127 47 \"Start mit Taste!\"",
       {},
       {"prompt", 500, true},
       {},
       {115, 47, 139, 65},
       false},
      {"AUTOMATIK tempo",
       "klopfwerk",
       false,
       automatik_run,
       "480 90 \"75\"",
       {"before_last", 4000, false},
       {"readout", 4000, true},
       {},
       tempo_pixels,
       false},
      {"AUTOMATIK tolerance",
       "klopfwerk",
       false,
       automatik_run,
       "500 290 \"30\"",
       {"before_last", 4000, false},
       {"readout", 4000, true},
       {},
       tolerance_pixels,
       false},
      {"EXAKT tempo",
       "klopfwerk",
       false,
       exakt_run,
       "480 90 \"60\"",
       {"before_last", 245000, false},
       {"readout", 245000, true},
       {},
       tempo_pixels,
       false},
      {"EXAKT tolerance",
       "klopfwerk",
       false,
       exakt_run,
       "500 290 \"0\"",
       {"before_last", 245000, false},
       {"readout", 245000, true},
       {},
       tolerance_pixels,
       false},
      {"farewell prompt",
       "klopfwerk",
       false,
       fix_run,
       "1 1 \"KVR>\"",
       {"readout", 15000, true},
       {"farewell_start", 18000, true},
       {"farewell", at_the_end, true},
       {},
       true},
      {"farewell",
       "klopfwerk",
       false,
       fix_run,
       "1 1 \"KVR>jetzt können sie auch weitercomputern! R 1 7    GO!YEEEEAAAHHH\"",
       {"farewell_start", 18000, true},
       {"farewell", at_the_end, true},
       {},
       {},
       true},
      {"intro prompt",
       "klopfintro",
       true,
       intro_run(),
       "1 2 \"Enter full path to GFX driver or type <Ctrl-Break> to quit:\"",
       {},
       {"prompt", 100, false},
       {"title", 1103, true},
       {},
       true},
      {"intro closing",
       "klopfintro",
       true,
       intro_run(),
       "1 3 \"KVR, Klopfgasse 17, 12345 Taktstadt\"",
       {"scrolling", 21103, true},
       {"closing", at_the_end, true},
       {},
       {},
       true},
  };
}

void expect_moment(const ProgramRun& run, const std::vector<TextChange>& changes, const MirrorCase& c, const Moment& at,
                   bool expected) {
  const std::multiset<std::string> shown = mirror_at(changes, at);
  EXPECT_EQ(shown.count(c.text) > 0, expected) << c.name << " at snap " << at.snap;
  if (!c.text_mode) return;
  const std::string snap_text = run.file(std::string(at.snap) + ".txt");
  EXPECT_EQ(row_shows(snap_text, c.text), expected) << c.name << ": the text of snap " << at.snap << ":\n" << snap_text;
}

TEST(TextMirror, EachTextIsInTheMirrorExactlyWhileTheScreenShowsIt) {
  // One run per script: the cases share them.
  std::vector<std::pair<std::string, ProgramRun>> runs;
  for (const MirrorCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string key = std::string(c.program) + c.script;
    auto run = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.first == key; });
    if (run == runs.end()) {
      klopf_test::RunOptions options;
      if (c.without_data_files) options.working_dir = klopf_test::fresh_directory("empty");
      runs.emplace_back(key, run_program(c.program, c.script, options));
      run = runs.end() - 1;
    }
    const ProgramRun& result = run->second;
    ASSERT_EQ(result.exit_code, 0) << result.standard_error;
    const std::vector<TextChange> changes = text_changes(result);
    if (c.before.snap) {
      expect_moment(result, changes, c, c.before, false);
      if (!c.text_mode) {
        EXPECT_TRUE(pixels_differ(result, c.before.snap, c.shown.snap, c.pixels)) << "appearing";
      }
    }
    expect_moment(result, changes, c, c.shown, true);
    if (c.after.snap) {
      expect_moment(result, changes, c, c.after, false);
      if (!c.text_mode) {
        EXPECT_TRUE(pixels_differ(result, c.shown.snap, c.after.snap, c.pixels)) << "overdrawn";
      }
    }
  }
}

// A text's lines come in pairs of going and appearing that balance: at the
// end the mirror holds exactly the rows of the final screen.
TEST(TextMirror, AtTheEndTheMirrorHoldsTheFinalScreensRows) {
  const ProgramRun run = run_program("klopfwerk", fix_run);
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  const std::multiset<std::string> shown = mirror_at(text_changes(run), {"end", at_the_end, true});
  EXPECT_EQ(shown, (std::multiset<std::string>{
                       "1 1 \"KVR>jetzt können sie auch weitercomputern! R 1 7    GO!YEEEEAAAHHH\"", "1 2 \"KVR\""}));
}

}  // namespace

namespace {

// ------------------------------------------------------------ the transcript

// The changes of lines that begin with a time of the form `time_form` (as
// reads_as takes it) and a blank.
std::vector<std::string> changes_without_times(const std::vector<std::string>& lines, std::string_view time_form) {
  std::vector<std::string> changes;
  for (const std::string& line : lines) {
    const std::string form = std::string(time_form) + " *";
    const std::size_t change = line.find_first_of("+-", line.find(' ', time_form.find(' ') + 1));
    const bool well_formed = reads_as(line, form) && change != std::string::npos &&
                             is_change(std::string_view(line).substr(change)) && line.back() == '"';
    EXPECT_TRUE(well_formed) << line;
    if (well_formed) changes.push_back(line.substr(change));
  }
  return changes;
}

// The transcript holds every change of texts.log, in order, each with the
// local date and time; a link of its name is replaced, not written through.
TEST(Transcript, HoldsEveryChangeWithItsWallClockTimeAndReplacesALink) {
  const std::filesystem::path dir = klopf_test::fresh_directory("transcript");
  const std::filesystem::path transcript = dir / "readings.txt";
  klopf_test::write_file(dir / "precious", "keep me");
  std::filesystem::create_symlink(dir / "precious", transcript);
  klopf_test::RunOptions options;
  options.environment = {{"KLOPF_TRANSCRIPT", transcript.string()}};
  const ProgramRun run = run_program("klopfwerk", fix_run, options);
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_EQ(klopf_test::read_file(dir / "precious"), "keep me");
  ASSERT_FALSE(std::filesystem::is_symlink(transcript));
  std::vector<std::string> lines;
  std::istringstream in(klopf_test::read_file(transcript));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::vector<std::string> written = changes_without_times(lines, "9999-99-99 99:99:99.999");
  const std::vector<std::string> recorded = changes_without_times(run.lines("texts.log"), "9+");
  EXPECT_EQ(written, recorded);
  EXPECT_NE(std::find(written.begin(), written.end(), "+ 480 90 \"64\""), written.end());
}

// The FIX script of 15 taps, one a second from 0.5 s: the readout takes the
// placeholders' places at the last tap, in the record and in the transcript.
TEST(Transcript, FixScriptsReadoutIsInTextsLogAndTheTranscript) {
  const std::filesystem::path transcript = klopf_test::fresh_directory("fix") / "readings.txt";
  klopf_test::RunOptions options;
  options.environment = {{"KLOPF_TRANSCRIPT", transcript.string()}};
  const ProgramRun run = run_program("klopfwerk", "wait 500\nkey 4\nrepeat 15 1000 a\nsnap readout\nkey 5\n", options);
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  const std::string log = run.file("texts.log");
  for (const char* line :
       {"14500 - 480 90 \"BPM\"\n", "14500 - 500 290 \"TO\"\n", "14500 + 480 90 \"64\"\n", "14500 + 500 290 \"8\"\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "in:\n" << log;
  }
  const std::string written = klopf_test::read_file(transcript);
  EXPECT_NE(written.find(" + 480 90 \"64\"\n"), std::string::npos) << written;
  EXPECT_NE(written.find(" + 500 290 \"8\"\n"), std::string::npos) << written;
}

TEST(Transcript, ThatCannotBeMadeRefusesTheStart) {
  klopf_test::RunOptions options;
  options.environment = {{"KLOPF_TRANSCRIPT", "/no/such/directory/readings.txt"}};
  const ProgramRun run = run_program("klopfwerk", "key 5\n", options);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.standard_error.find("KLOPF_TRANSCRIPT=/no/such/directory/readings.txt: cannot write there"),
            std::string::npos)
      << run.standard_error;
  EXPECT_EQ(run.calls(), "");
}

// On a full file system (a small one of its own, in a mount namespace of
// the program's own) the transcript's loss is named and the run ends with 4.
TEST(Transcript, ThatCannotBeWrittenEndsTheRunWith4) {
  const std::filesystem::path unshare = klopf_test::on_path("unshare");
  if (unshare.empty()) GTEST_SKIP() << "no unshare";
  const std::filesystem::path dir = klopf_test::fresh_directory("full");
  std::filesystem::create_directories(dir / "disk");
  klopf_test::write_file(dir / "script.txt", fix_run);
  const std::string commands =
      "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 100\n"
      "head -c 65536 /dev/zero > \"$1/filler\" 2>/dev/null\n"
      "\"$2\"\n";
  klopf_test::SpawnOptions options;
  options.arguments = {"--mount",
                       "--map-root-user",
                       "sh",
                       "-c",
                       commands,
                       "sh",
                       (dir / "disk").string(),
                       (klopf_test::bin_dir() / "klopfwerk").string()};
  options.set = {{"KLOPF_DISPLAY", "headless"},
                 {"KLOPF_SCRIPT", (dir / "script.txt").string()},
                 {"KLOPF_TRANSCRIPT", (dir / "disk" / "readings.txt").string()}};
  options.unset = {"KLOPF_ADAPTER", "KLOPF_RECORD"};
  klopf_test::SpawnedProgram run(unshare.string(), options);
  const std::optional<klopf_test::Ended> ended = run.wait(60);
  ASSERT_TRUE(ended);
  if (ended->exit_code == 100 || ended->exit_code == 1) GTEST_SKIP() << "no file system of its own: " << run.errors();
  EXPECT_EQ(ended->exit_code, 4) << run.errors();
  EXPECT_NE(run.errors().find("transcript: cannot write " + (dir / "disk" / "readings.txt").string() +
                              ": No space left on device\n"),
            std::string::npos)
      << run.errors();
}

}  // namespace
