// Both programs with a driver file or font files that are missing, empty,
// cut short, random, of another version or huge. A bad driver file ends
// the start-up with its error (the tempo meter after a key; the intro at
// once, without the prompt that only a missing file brings); a bad font
// never stops either program, and its texts come out in the bitmap font
// exactly as with no font file at all.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "recording/png_image.h"
#include "support/files.h"
#include "support/golden.h"
#include "support/program_run.h"
#include "support/spawned_program.h"

namespace {

namespace fs = std::filesystem;
using klopf_test::copy_of_data_files;
using klopf_test::ProgramRun;
using klopf_test::run_program;
using klopf_test::RunOptions;
using klopf_test::screen_rows;

struct Damage {
  const char* name;
  std::function<void(const fs::path& file)> apply;
};

// Both file formats keep their version in bytes 8 and 9 (docs/driver-files.md,
// docs/font-files.md).
const Damage damages[] = {
    {"missing", [](const fs::path& f) { fs::remove(f); }},
    {"empty", [](const fs::path& f) { klopf_test::write_file(f, ""); }},
    {"truncated",
     [](const fs::path& f) {
       const std::string bytes = klopf_test::read_file(f);
       klopf_test::write_file(f, bytes.substr(0, bytes.size() / 2));
     }},
    {"random",
     [](const fs::path& f) {
       std::string bytes = klopf_test::read_file(f);
       std::mt19937 random(1993);
       for (char& b : bytes) b = static_cast<char>(random());
       klopf_test::write_file(f, bytes);
     }},
    {"other_version",
     [](const fs::path& f) {
       std::string bytes = klopf_test::read_file(f);
       bytes[8] = 9, bytes[9] = 0;  // a version no file format here has
       klopf_test::write_file(f, bytes);
     }},
    // A good file at its start, then sparse to beyond 16 MB.
    {"huge", [](const fs::path& f) { fs::resize_file(f, (16u << 20) + 1); }},
};

const Damage& damage_named(const std::string& name) {
  for (const Damage& d : damages) {
    if (d.name == name) return d;
  }
  throw std::invalid_argument(name);
}

std::string last_call(const ProgramRun& run) {
  const std::vector<std::string> calls = run.lines("calls.log");
  return calls.empty() ? "" : calls.back();
}

struct DriverCase {
  const char* damage;
  const char* error_line;
};
void PrintTo(const DriverCase& c, std::ostream* out) { *out << c.damage; }

const char* const invalid_driver = "Graphics error: Invalid device driver file (EGAVGA.GFX)";

// A missing driver file is shown by KlopfwerkStartUp.MissingDriverFileIsReported
// and KlopfintroStartUp.MissingDriverPromptsUntilTheTypedDirectoryHasIt.
const DriverCase driver_cases[] = {
    {"empty", invalid_driver},  {"truncated", invalid_driver},
    {"random", invalid_driver}, {"other_version", "Graphics error: Invalid version"},
    {"huge", invalid_driver},
};

class BadDriverFile : public testing::TestWithParam<DriverCase> {};

TEST_P(BadDriverFile, KlopfwerkReportsItWaitsForAKeyAndEndsWith1) {
  RunOptions options;
  options.working_dir = copy_of_data_files();
  damage_named(GetParam().damage).apply(options.working_dir / "EGAVGA.GFX");
  const ProgramRun run = run_program("klopfwerk", "wait 1000\nkey x\n", options);
  EXPECT_EQ(run.exit_code, 1) << run.standard_error;
  EXPECT_EQ(run.lines("screen.txt"), screen_rows({GetParam().error_line}));
  // It waited for the key and took it.
  EXPECT_NE(run.final_json().find("\"virtual_ms\": 1000, \"keys_waiting\": 0"), std::string::npos) << run.final_json();
}

TEST_P(BadDriverFile, KlopfintroReportsItAndEndsWith1WithoutThePrompt) {
  RunOptions options;
  options.working_dir = copy_of_data_files();
  damage_named(GetParam().damage).apply(options.working_dir / "EGAVGA.GFX");
  const ProgramRun run = run_program("klopfintro", "key x\n", options);
  EXPECT_EQ(run.exit_code, 1) << run.standard_error;
  EXPECT_EQ(run.lines("screen.txt"), screen_rows({GetParam().error_line}));
  EXPECT_EQ(last_call(run), "0 closegraph") << "the exit handler runs";
}

INSTANTIATE_TEST_SUITE_P(Damages, BadDriverFile, testing::ValuesIn(driver_cases),
                         [](const testing::TestParamInfo<DriverCase>& tested) {
                           return std::string(tested.param.damage);
                         });

// Runs `program` with both stroked fonts it uses damaged the same way.
ProgramRun run_with_bad_fonts(const std::string& program, const Damage& damage, const std::string& script) {
  RunOptions options;
  options.working_dir = copy_of_data_files();
  for (const char* font : {"TRIPLEX.CHR", "SANSSERF.CHR"}) damage.apply(options.working_dir / font);
  return run_program(program, script, options);
}

bool same_picture(const fs::path& a, const fs::path& b) {
  platform::RgbImage first, second;
  if (!platform::read_png(a, first) || !platform::read_png(b, second)) return false;
  if (first.width != second.width || first.height != second.height) return false;
  for (std::size_t i = 0; i < first.pixels.size(); ++i) {
    const platform::Rgb &p = first.pixels[i], &q = second.pixels[i];
    if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
  }
  return true;
}

// Every damage gives the pictures of the missing files, and those are
// compared with their goldens once.
void expect_same_pictures_for_every_damage(const std::string& program, const std::string& script,
                                           const std::vector<std::string>& snaps, int exit_code,
                                           const std::function<void(const ProgramRun&)>& check) {
  const ProgramRun without = run_with_bad_fonts(program, damage_named("missing"), script);
  ASSERT_EQ(without.exit_code, exit_code) << without.standard_error;
  check(without);
  for (const std::string& snap : snaps) {
    klopf_test::expect_png_matches_golden(without.record_dir / (snap + ".png"),
                                          "fault_" + program + "_without_fonts_" + snap);
  }
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    const ProgramRun run = run_with_bad_fonts(program, damage, script);
    EXPECT_EQ(run.exit_code, exit_code) << run.standard_error;
    check(run);
    for (const std::string& snap : snaps) {
      EXPECT_TRUE(same_picture(run.record_dir / (snap + ".png"), without.record_dir / (snap + ".png"))) << snap;
    }
  }
}

TEST(BadFontFiles, KlopfwerkRunsOnWithItsTextsInTheBitmapFont) {
  // A Fix run of 15 taps, the menu with the readout, the end.
  expect_same_pictures_for_every_damage("klopfwerk", "wait 500\nkey 4\nrepeat 15 1000 a\nsnap menu\nkey 5\n", {"menu"},
                                        0, [](const ProgramRun& run) {
                                          EXPECT_NE(run.calls().find("outtextxy 480 90 \"64\""), std::string::npos);
                                          EXPECT_EQ(run.screen().substr(0, 4), "KVR>");
                                        });
}

TEST(BadFontFiles, KlopfintroRunsOnWithItsTextsInTheBitmapFont) {
  // The credit line after the first sweep, and the name after the wipe.
  expect_same_pictures_for_every_damage(
      "klopfintro", "wait 2225\nsnap credit\nwait 775\nsnap name\nkey x\n", {"credit", "name"}, 0,
      [](const ProgramRun& run) { EXPECT_NE(run.screen().find("Skate or Die!"), std::string::npos) << run.screen(); });
}

// ------------------------------------------------------------ unreadable files

struct UnreadableCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  const char* file;  // made unreadable
  const char* script;
  int exit_code;
  std::vector<std::string> first_rows;  // of the final text screen
};
void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

class UnreadableDataFile : public testing::TestWithParam<UnreadableCase> {};

// A driver or font file that is there but cannot be read is treated as no
// file at all, by drivers and fonts alike: "not found" naming the file (-3,
// -8), and the intro asks for another directory. Run as an ordinary user
// (nobody, when the test runs as root, whom permissions do not stop).
TEST_P(UnreadableDataFile, IsNotFound) {
  const UnreadableCase& c = GetParam();
  const fs::path data = copy_of_data_files();
  ASSERT_EQ(chmod((data / c.file).c_str(), 0), 0);
  const fs::path dir = klopf_test::fresh_directory("unreadable");
  klopf_test::write_file(dir / "script.txt", c.script);
  const fs::path record = dir / "record";
  fs::create_directories(record);
  // Everyone may pass through to the files and write the record.
  for (fs::path p = dir; p.has_relative_path() && p != p.parent_path(); p = p.parent_path()) {
    if (p == fs::temp_directory_path()) break;
    chmod(p.c_str(), 0777);
  }
  chmod(record.c_str(), 0777);
  const fs::path program = klopf_test::bin_dir() / c.program;
  klopf_test::SpawnOptions options;
  std::string executable = program.string();
  options.arguments = c.arguments;
  if (geteuid() == 0) {
    const fs::path setpriv = klopf_test::on_path("setpriv");
    if (setpriv.empty()) GTEST_SKIP() << "running as root without setpriv";
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", program.string()};
    options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
    executable = setpriv.string();
  }
  options.working_dir = data;
  options.set = {{"KLOPF_DISPLAY", "headless"},
                 {"KLOPF_SCRIPT", (dir / "script.txt").string()},
                 {"KLOPF_RECORD", record.string()}};
  options.unset = {"KLOPF_ADAPTER"};
  klopf_test::SpawnedProgram run(executable, options);
  const std::optional<klopf_test::Ended> ended = run.wait(60);
  chmod((data / c.file).c_str(), 0644);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, c.exit_code) << run.errors();
  std::vector<std::string> rows;
  std::istringstream screen(klopf_test::read_file(record / "screen.txt"));
  for (std::string row; rows.size() < c.first_rows.size() && std::getline(screen, row);) rows.push_back(row);
  EXPECT_EQ(rows, c.first_rows);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableDataFile,
    testing::Values(UnreadableCase{"klopfwerk_driver",
                                   "klopfwerk",
                                   {},
                                   "EGAVGA.GFX",
                                   "wait 100\nkey x\n",
                                   1,
                                   {"Graphics error: Device driver file not found (EGAVGA.GFX)"}},
                    // The intro's prompt for another directory, then a break there.
                    UnreadableCase{"klopfintro_driver",
                                   "klopfintro",
                                   {},
                                   "EGAVGA.GFX",
                                   "wait 100\nkey <Ctrl-Break>\n",
                                   255,
                                   {"Graphics error: Device driver file not found (EGAVGA.GFX)",
                                    "Enter full path to GFX driver or type <Ctrl-Break> to quit:"}},
                    // Graphics starts (0); the font gives "Font file not found" (-8).
                    UnreadableCase{"font", "klopf_probe", {"font"}, "TRIPLEX.CHR", "", 0, {"0", "-8"}}),
    [](const testing::TestParamInfo<UnreadableCase>& tested) { return std::string(tested.param.name); });

}  // namespace
