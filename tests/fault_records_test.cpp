// Both programs on the headless device with a record directory they cannot
// write or a script they cannot read: a message naming the setting and the
// reason, exit code 2, and nothing of the program run, not even a record.
// A script from a pipe is read to its end, and a break signal ends the wait.
// A disk that fills up during the run: every record file that could not be
// written whole is named with the reason, and the run ends with code 4.
// A file size limit: every record whole under its name or absent, exit 4.
// Links already in the record directory are replaced, not written through.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <tuple>

#include <gtest/gtest.h>

#include "recording/png_image.h"
#include "support/files.h"
#include "support/program_run.h"
#include "support/spawned_program.h"

namespace {

namespace fs = std::filesystem;

struct SettingCase {
  const char* name;
  const char* script;  // DIR stands for the test's directory
  const char* record;
  const char* message;
  bool needs_permissions;  // meaningless as root
};
void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }

std::string in_dir(std::string text, const fs::path& dir) {
  for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir.string());
  return text;
}

class UnusableSetting : public testing::TestWithParam<std::tuple<std::string, SettingCase>> {};

TEST_P(UnusableSetting, EndsWith2BeforeTheProgramStarts) {
  const auto& [program, c] = GetParam();
  if (c.needs_permissions && geteuid() == 0) GTEST_SKIP() << "running as root: permissions do not stop it";
  const fs::path dir = klopf_test::fresh_directory("settings");
  std::ofstream(dir / "script.txt") << "key 5\n";
  std::ofstream(dir / "plain_file") << "x";
  fs::create_directory(dir / "read_only");
  fs::copy_file(dir / "script.txt", dir / "locked.txt");
  chmod((dir / "read_only").c_str(), 0555);
  chmod((dir / "locked.txt").c_str(), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

  klopf_test::SpawnOptions options;
  options.set = {
      {"KLOPF_DISPLAY", "headless"}, {"KLOPF_SCRIPT", in_dir(c.script, dir)}, {"KLOPF_RECORD", in_dir(c.record, dir)}};
  options.unset = {"KLOPF_ADAPTER"};
  klopf_test::SpawnedProgram run(program, options);
  const std::optional<klopf_test::Ended> ended = run.wait(30);
  chmod((dir / "read_only").c_str(), 0755);  // so the test's directory can be removed
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 2);
  EXPECT_NE(run.errors().find(in_dir(c.message, dir)), std::string::npos) << run.errors();
  EXPECT_EQ(run.output(), "");
  EXPECT_FALSE(fs::exists(dir / "record")) << "a record was begun";
  EXPECT_TRUE(fs::is_empty(dir / "read_only"));
}

// A record directory below a regular file, a missing script and a bad script
// line are shown for the probe by
// Settings/HeadlessStartUp.BadSettingEndsWithCode2AndAClearMessage.
const SettingCase setting_cases[] = {
    {"record_dir_is_a_regular_file", "DIR/script.txt", "DIR/plain_file",
     "KLOPF_RECORD=DIR/plain_file: cannot create the directory", false},
    // The process's own directory in /proc takes no files, even from root.
    {"record_dir_takes_no_files", "DIR/script.txt", "/proc/self", "KLOPF_RECORD=/proc/self: cannot write there", false},
    {"record_dir_read_only", "DIR/script.txt", "DIR/read_only",
     "KLOPF_RECORD=DIR/read_only: cannot write there: Permission denied", true},
    {"script_is_a_directory", "DIR", "DIR/record", "KLOPF_SCRIPT=DIR: cannot read it: it is a directory", false},
    {"script_not_readable", "DIR/locked.txt", "DIR/record",
     "KLOPF_SCRIPT=DIR/locked.txt: cannot read it: Permission denied", true},
    // Opens, but reading it fails (an input/output error), even for root.
    {"script_read_fails", "/proc/self/mem", "DIR/record",
     "KLOPF_SCRIPT=/proc/self/mem: cannot read it: Input/output error", false},
    // Endless input: refused after the 16 MB a script may hold.
    {"script_is_endless", "/dev/zero", "DIR/record", "KLOPF_SCRIPT=/dev/zero: it is larger than 16 MB", false},
    // A named pipe that nothing writes to: refused at once (its open used
    // to wait for a writer for good, deaf to SIGTERM and SIGINT).
    {"script_is_a_pipe_without_writer", "DIR/fifo", "DIR/record",
     "KLOPF_SCRIPT=DIR/fifo: cannot read it: it is a pipe that no program writes to", false},
};

INSTANTIATE_TEST_SUITE_P(Programs, UnusableSetting,
                         testing::Combine(testing::Values(std::string("klopfwerk"), std::string("klopfintro")),
                                          testing::ValuesIn(setting_cases)),
                         [](const auto& tested) {
                           return std::get<0>(tested.param) + "_" + std::get<1>(tested.param).name;
                         });

// ------------------------------------------------------------ a script from a pipe

// A script may come from a pipe (`KLOPF_SCRIPT=<(...)`, a named pipe with
// its writer): it is read to its end before the program starts; a break
// signal ends the wait for it, which must never outlive a break.
class ScriptPipe : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = klopf_test::fresh_directory("pipe");
    fifo_ = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    // Opened for reading and writing, so that the open waits for no reader:
    // the test is the pipe's writer before the program starts.
    writer_ = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer_, 0);
  }
  void TearDown() override {
    if (writer_ >= 0) close(writer_);
  }
  klopf_test::SpawnOptions options() const {
    klopf_test::SpawnOptions options;
    options.set = {{"KLOPF_DISPLAY", "headless"}, {"KLOPF_SCRIPT", fifo_.string()}};
    options.unset = {"KLOPF_ADAPTER", "KLOPF_RECORD"};
    return options;
  }
  fs::path dir_, fifo_;
  int writer_ = -1;
};

// True once process `pid` has `file` open, within `seconds`.
bool opened_by(pid_t pid, const fs::path& file, int seconds) {
  for (int tries = 0; tries < seconds * 100; ++tries) {
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      if (fs::read_symlink(fd.path(), error) == file) return true;
    }
    usleep(10000);
  }
  return false;
}

TEST_F(ScriptPipe, IsReadToItsEndAndTheProgramRuns) {
  const std::string script = "key 5\n";
  ASSERT_EQ(write(writer_, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  klopf_test::SpawnedProgram run("klopfwerk", options());
  // The pipe's bytes last only while someone has it open: the test lets go
  // once the program has it.
  ASSERT_TRUE(opened_by(run.pid(), fifo_, 30));
  close(writer_);
  writer_ = -1;
  const std::optional<klopf_test::Ended> ended = run.wait(30);
  ASSERT_TRUE(ended) << "still waiting for the pipe";
  EXPECT_EQ(ended->exit_code, 0) << run.errors();
}

TEST_F(ScriptPipe, ABreakSignalEndsTheWaitForIt) {
  for (const int number : {SIGTERM, SIGINT}) {
    klopf_test::SpawnedProgram run("klopfwerk", options());
    ASSERT_TRUE(run.catches(number, 30));
    run.signal(number);
    const std::optional<klopf_test::Ended> ended = run.wait(30);
    ASSERT_TRUE(ended) << "signal " << number << " did not end it";
    EXPECT_EQ(ended->exit_code, 255) << run.errors();
    EXPECT_EQ(run.output(), "") << "the program had not begun";
  }
}

// ------------------------------------------------------------ a full disk

// A measuring run with a snap: every kind of record file has something in it.
constexpr const char* measuring_run = "key 4\nrepeat 15 1000 a\nwait 500\nsnap readout\nkey 5\n";
// The size of the small file system the record goes to, in pages.
constexpr int disk_pages = 16;
constexpr int page_bytes = 4096;

struct FullDiskCase {
  const char* name;
  int free_pages;  // left free when the program starts
  int exit_code;
  std::vector<std::string> failed;  // the records named on standard error
};
void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.name; }

class FullDisk : public testing::TestWithParam<FullDiskCase> {};

// The record directory is a file system of its own of 64 kB, in a mount
// namespace of the program's own (no privileges needed where user
// namespaces are allowed), filled up but for a few pages before the
// program starts; what it wrote is copied out after its end.
TEST_P(FullDisk, EveryRecordThatIsCutIsNamedAndTheRunEndsWith4) {
  const FullDiskCase& c = GetParam();
  const fs::path unshare = klopf_test::on_path("unshare");
  if (unshare.empty()) GTEST_SKIP() << "no unshare";
  const fs::path dir = klopf_test::fresh_directory("full");
  fs::create_directories(dir / "disk");
  fs::create_directories(dir / "copy");
  klopf_test::write_file(dir / "script.txt", measuring_run);
  const std::string filler = std::to_string((disk_pages - c.free_pages) * page_bytes);
  const std::string commands = "mount -t tmpfs -o size=" + std::to_string(disk_pages * page_bytes / 1024) +
                               "k tmpfs \"$1\" || exit 100\n" + "head -c " + filler + " /dev/zero > \"$1/filler\"\n" +
                               "\"$3\"; code=$?\n"
                               "rm \"$1/filler\"; cp -a \"$1/.\" \"$2/\"\n"
                               "exit $code\n";
  klopf_test::SpawnOptions options;
  options.arguments = {"--mount",
                       "--map-root-user",
                       "sh",
                       "-c",
                       commands,
                       "sh",
                       (dir / "disk").string(),
                       (dir / "copy").string(),
                       (klopf_test::bin_dir() / "klopfwerk").string()};
  options.set = {{"KLOPF_DISPLAY", "headless"},
                 {"KLOPF_SCRIPT", (dir / "script.txt").string()},
                 {"KLOPF_RECORD", (dir / "disk").string()}};
  options.unset = {"KLOPF_ADAPTER"};
  klopf_test::SpawnedProgram run(unshare.string(), options);
  const std::optional<klopf_test::Ended> ended = run.wait(60);
  ASSERT_TRUE(ended);
  if (ended->exit_code == 100 || ended->exit_code == 1) {
    GTEST_SKIP() << "no file system of its own could be mounted: " << run.errors();
  }
  EXPECT_EQ(ended->exit_code, c.exit_code) << run.errors();
  for (const std::string& record : c.failed) {
    const std::string message =
        "headless: cannot write " + (dir / "disk" / record).string() + ": No space left on device\n";
    EXPECT_NE(run.errors().find(message), std::string::npos) << record << ":\n" << run.errors();
    // Written under a temporary name: nothing cut takes the record's name.
    EXPECT_FALSE(fs::exists(dir / "copy" / record)) << record;
  }
  if (c.failed.empty()) {
    EXPECT_EQ(run.errors(), "");
    EXPECT_NE(klopf_test::read_file(dir / "copy" / "final.json").find("\"exit_code\": 0,"), std::string::npos);
  } else {
    // Every message is about a record that was cut.
    EXPECT_NE(run.errors().find("headless: cannot write"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, FullDisk,
    testing::Values(
        // Full from the start: everything with content fails (tones.log stays empty).
        FullDiskCase{
            "full_from_the_start", 0, 4, {"calls.log", "readout.png", "screen.txt", "final.json", "graphics.png"}},
        // Room for the snap and the first part of the log; the rest is cut.
        FullDiskCase{"full_by_the_end", 5, 4, {"final.json", "graphics.png", "calls.log"}},
        // Room for all: no message, the program's own code.
        FullDiskCase{"room_enough", disk_pages, 0, {}}),
    [](const testing::TestParamInfo<FullDiskCase>& tested) { return std::string(tested.param.name); });

// ------------------------------------------------------------ a file size limit

// A record is whole under its name or not there at all: the size limit of
// `ulimit -f 8` (8192 bytes a file) cuts the log and both pictures of three
// measuring runs. SIGXFSZ is no break: the run goes on to its own end,
// which final.json keeps, and the process ends with 4 for the lost records.
TEST(SizeLimit, LeavesEveryRecordWholeOrAbsentAndTheRunEndsWith4) {
  const fs::path prlimit = klopf_test::on_path("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "no prlimit";
  const fs::path dir = klopf_test::fresh_directory("size_limit");
  const fs::path record = dir / "record";
  fs::create_directories(record);
  // An earlier run's records, which must not pass for this run's.
  for (const char* name : {"calls.log", "readout.png", "graphics.png", "final.json"}) {
    klopf_test::write_file(record / name, "an earlier run\n");
  }
  klopf_test::write_file(dir / "script.txt",
                         "key 4\nrepeat 15 1000 a\nwait 500\nsnap readout\nkey 4\nrepeat 15 1000 b\n"
                         "key 4\nrepeat 15 1000 c\nkey 5\n");
  klopf_test::SpawnOptions options;
  options.arguments = {"--fsize=8192", "--", (klopf_test::bin_dir() / "klopfwerk").string()};
  options.set = {{"KLOPF_DISPLAY", "headless"},
                 {"KLOPF_SCRIPT", (dir / "script.txt").string()},
                 {"KLOPF_RECORD", record.string()}};
  options.unset = {"KLOPF_ADAPTER"};
  klopf_test::SpawnedProgram run(prlimit.string(), options);
  const std::optional<klopf_test::Ended> ended = run.wait(60);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 4) << run.errors();
  for (const char* cut : {"calls.log", "readout.png", "graphics.png"}) {
    EXPECT_NE(run.errors().find("headless: cannot write " + (record / cut).string() + ": File too large\n"),
              std::string::npos)
        << cut << ":\n"
        << run.errors();
    EXPECT_FALSE(fs::exists(record / cut)) << cut << " is there, cut or from the earlier run";
  }
  // What is there is whole, and nothing else is left behind.
  const std::string final_json = klopf_test::read_file(record / "final.json");
  EXPECT_EQ(final_json.rfind("{\"exit_code\": 0, \"mode\": \"text\"", 0), 0u) << final_json;
  EXPECT_TRUE(final_json.ends_with("}\n")) << final_json;
  for (const fs::directory_entry& entry : fs::directory_iterator(record)) {
    const std::string name = entry.path().filename().string();
    const std::string content = klopf_test::read_file(entry.path());
    if (name.ends_with(".png")) {
      platform::RgbImage image;
      EXPECT_TRUE(platform::read_png(entry.path(), image)) << name;
      EXPECT_EQ(content.substr(content.size() - 8, 4), "IEND") << name;
    } else if (name.ends_with(".log") || name.ends_with(".txt")) {
      EXPECT_TRUE(content.empty() || content.back() == '\n') << name;
    } else {
      EXPECT_EQ(name, "final.json") << "left behind";
    }
  }
  EXPECT_TRUE(fs::exists(record / "screen.txt"));
}

// ------------------------------------------------------------ links

// Links named like record files, snaps included, pointing at files of
// value: each is replaced by the record, its target left as it was.
TEST(RecordLinks, AreReplacedNotWrittenThrough) {
  const fs::path dir = klopf_test::fresh_directory("links");
  const fs::path record = dir / "record";
  fs::create_directories(record);
  const char* names[] = {"calls.log", "tones.log", "screen.txt", "final.json", "graphics.png", "readout.png"};
  for (const char* name : names) {
    klopf_test::write_file(dir / (std::string("precious_") + name), "keep me");
    fs::create_symlink(dir / (std::string("precious_") + name), record / name);
  }
  // One link pointing nowhere: not followed to create its target either.
  fs::create_symlink(dir / "created_through_a_link", record / "readout.txt");
  klopf_test::write_file(dir / "script.txt", measuring_run);
  klopf_test::SpawnOptions options;
  options.set = {{"KLOPF_DISPLAY", "headless"},
                 {"KLOPF_SCRIPT", (dir / "script.txt").string()},
                 {"KLOPF_RECORD", record.string()}};
  options.unset = {"KLOPF_ADAPTER"};
  klopf_test::SpawnedProgram run("klopfwerk", options);
  const std::optional<klopf_test::Ended> ended = run.wait(60);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 0) << run.errors();
  for (const char* name : names) {
    EXPECT_EQ(klopf_test::read_file(dir / (std::string("precious_") + name)), "keep me") << name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(record / name))) << name;
    if (std::string(name) != "tones.log") {  // klopfwerk makes no tones
      EXPECT_GT(fs::file_size(record / name), 0u) << name;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "created_through_a_link"));
}

}  // namespace
