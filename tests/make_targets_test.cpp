// The Makefile's targets as a newcomer uses them: `make run` builds only
// what it runs and installs only what that needs, a bare `make` builds the
// programs, `make help` lists the targets, `make install` takes PREFIX and
// DESTDIR, a program its user ends is a normal end of `make run`. What a target would do is read with `make -n`; what a
// build target depends on, from the build tree's own rules.
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program_run.h"
#include "support/spawned_program.h"

namespace {

namespace fs = std::filesystem;

// The commands `make -n ARGUMENTS` would run in the source tree, for this
// build tree.
std::string dry_run(const std::string& arguments) {
  const std::string command = "make --no-print-directory -n -C '" KLOPF_SOURCE_DIR "' BUILD='" KLOPF_BUILD_DIR
                              "' JOBS=2 " +
                              arguments + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 4096> buffer;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    output.append(buffer.data(), got);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << output;
  return output;
}

class MakeTargets : public testing::Test {
 protected:
  void SetUp() override {
    if (klopf_test::on_path("make").empty()) GTEST_SKIP() << "make is not installed";
  }
};

struct TargetCase {
  const char* arguments;
  std::vector<const char*> runs;   // each among the commands
  std::vector<const char*> never;  // none of these
};

const TargetCase target_cases[] = {
    {"run",
     {"scripts/install-deps run\n", "--target klopf_programs\n", "./klopfwerk"},
     {"install-deps run test", "ctest", "bench"}},
    {"intro", {"scripts/install-deps run\n", "--target klopf_programs\n", "./klopfintro"}, {"test"}},
    // A bare make builds the programs and starts nothing.
    {"", {"scripts/install-deps run\n", "--target klopf_programs\n"}, {"./klopf", "test"}},
    {"install PREFIX=/opt/klopf DESTDIR=/tmp/stage",
     {"scripts/install-deps run\n", "DESTDIR=/tmp/stage cmake --install " KLOPF_BUILD_DIR " --prefix /opt/klopf"},
     {"test"}},
    {"install-strip PREFIX=/opt/klopf",
     {"scripts/install-deps run\n", "cmake --install " KLOPF_BUILD_DIR " --prefix /opt/klopf --strip"},
     {"test"}},
    {"test", {"scripts/install-deps run test\n", "ctest"}, {}},
    {"bench", {"scripts/install-deps run bench\n"}, {"install-deps run test"}},
};

TEST_F(MakeTargets, EachInstallsAndBuildsWhatItsPurposeNeeds) {
  for (const TargetCase& c : target_cases) {
    const std::string commands = dry_run(c.arguments);
    for (const char* text : c.runs) {
      EXPECT_NE(commands.find(text), std::string::npos) << "make " << c.arguments << " lacks " << text << "\n"
                                                        << commands;
    }
    for (const char* text : c.never) {
      EXPECT_EQ(commands.find(text), std::string::npos) << "make " << c.arguments << " runs " << text << "\n"
                                                        << commands;
    }
  }
}

TEST_F(MakeTargets, HelpListsEveryTarget) {
  FILE* pipe = popen("make --no-print-directory -C '" KLOPF_SOURCE_DIR "' help 2>&1", "r");
  ASSERT_NE(pipe, nullptr);
  std::string listed;
  std::array<char, 4096> buffer;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    listed.append(buffer.data(), got);
  EXPECT_EQ(pclose(pipe), 0) << listed;
  for (const char* target : {"help", "programs", "run", "intro", "install", "install-strip", "package", "build", "test",
                             "test-asan", "test-tsan", "bench", "check", "format", "fuzz", "screenshots", "clean"}) {
    EXPECT_NE(listed.find("\n  " + std::string(target) + " "), std::string::npos) << target << "\n" << listed;
  }
}

// `make run` and `make intro` for real, the programs already built (-o
// programs: nothing configured or built underneath the other tests), on the
// headless device: a break (a closed window, Ctrl+Break: exit code 255) is
// the user's end, a setting the program refuses fails the target with the
// program's own exit code; neither prints make's directory lines.
struct RunCase {
  const char* target;
  const char* script;
  const char* adapter;
  int make_exit_code;
  bool make_reports_error;
};

const RunCase run_cases[] = {
    {"run", "wait 500\nkey <Ctrl-Break>\n", "vga", 0, false},
    {"intro", "wait 1000\nkey <Ctrl-Break>\n", "vga", 0, false},
    {"run", "wait 500\nkey <Ctrl-Break>\n", "bogus", 2, true},
};

TEST_F(MakeTargets, AProgramItsUserEndsEndsTheRunTargetNormally) {
  const std::filesystem::path make = klopf_test::on_path("make");
  for (const RunCase& c : run_cases) {
    const fs::path work = klopf_test::fresh_directory(std::string("make_") + c.target + "_" + c.adapter);
    klopf_test::write_file(work / "keys.script", c.script);
    klopf_test::SpawnOptions options;
    options.arguments = {"-o", "programs", "BUILD=" KLOPF_BUILD_DIR, c.target};
    options.working_dir = KLOPF_SOURCE_DIR;
    options.set = {
        {"KLOPF_DISPLAY", "headless"}, {"KLOPF_SCRIPT", (work / "keys.script").string()}, {"KLOPF_ADAPTER", c.adapter}};
    options.unset = {"MAKEFLAGS", "MAKELEVEL", "MFLAGS"};
    options.output_dir = work;
    klopf_test::SpawnedProgram run(make.string(), options);
    ASSERT_TRUE(run.started());
    const std::optional<klopf_test::Ended> ended = run.wait(120);
    ASSERT_TRUE(ended.has_value()) << c.target << " " << c.adapter;
    const std::string said = run.output() + run.errors();
    EXPECT_EQ(ended->exit_code, c.make_exit_code) << c.target << " " << c.adapter << "\n" << said;
    EXPECT_EQ(said.find("*** [") != std::string::npos, c.make_reports_error) << said;
    EXPECT_EQ(said.find("Entering directory"), std::string::npos) << said;
  }
}

// Where scripts/install-deps cannot install (told not to, or no dpkg-query
// on a system without Debian's tools), it names each purpose's packages and
// lets the build go on.
TEST_F(MakeTargets, TheInstallerNamesThePackagesWhereItCannotInstall) {
  const fs::path bash = klopf_test::on_path("bash");
  ASSERT_FALSE(bash.empty());
  const fs::path bare_path = klopf_test::fresh_directory("install_deps_path");
  fs::create_symlink(bash, bare_path / "bash");
  const std::vector<std::pair<std::string, std::string>> settings[] = {
      {{"KLOPF_NO_INSTALL", "1"}},
      {{"PATH", bare_path.string()}},
  };
  for (const auto& set : settings) {
    klopf_test::SpawnOptions options;
    options.arguments = {KLOPF_SOURCE_DIR "/scripts/install-deps", "run", "fuzz"};
    options.set = set;
    options.output_dir = klopf_test::fresh_directory("install_deps_" + set.front().first);
    klopf_test::SpawnedProgram script(bash.string(), options);
    ASSERT_TRUE(script.started());
    const std::optional<klopf_test::Ended> ended = script.wait(60);
    ASSERT_TRUE(ended.has_value()) << set.front().first;
    EXPECT_EQ(ended->exit_code, 0) << set.front().first << "\n" << script.errors();
    EXPECT_NE(script.errors().find("the build goes on"), std::string::npos) << script.errors();
    EXPECT_NE(script.errors().find("\n  run: build-essential cmake"), std::string::npos) << script.errors();
    EXPECT_NE(script.errors().find("\n  fuzz: clang libclang-rt-dev"), std::string::npos) << script.errors();
    EXPECT_EQ(script.errors().find("installing"), std::string::npos) << script.errors();
  }
}

// Every target that building klopf_programs builds, from the rules CMake
// wrote for this build tree ("DIR/CMakeFiles/NAME.dir/all: ..." lines).
std::set<std::string> targets_built_with(const std::string& target, const std::string& rules) {
  std::map<std::string, std::vector<std::string>> depends;
  std::istringstream lines(rules);
  const std::string tail = ".dir/all";
  const auto name_of = [&](const std::string& rule) {
    if (rule.size() <= tail.size() || rule.compare(rule.size() - tail.size(), tail.size(), tail) != 0)
      return std::string();
    const std::string path = rule.substr(0, rule.size() - tail.size());
    return path.substr(path.rfind('/') + 1);
  };
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string from = name_of(line.substr(0, colon)), to = name_of(line.substr(colon + 2));
    if (!from.empty() && !to.empty()) depends[from].push_back(to);
  }
  std::set<std::string> built;
  std::vector<std::string> pending{target};
  while (!pending.empty()) {
    const std::string next = pending.back();
    pending.pop_back();
    if (!built.insert(next).second) continue;
    for (const std::string& dependency : depends[next]) pending.push_back(dependency);
  }
  return built;
}

TEST_F(MakeTargets, TheRunTargetBuildsTheProgramsAndNoTest) {
  const fs::path rules = fs::path(KLOPF_BUILD_DIR) / "CMakeFiles/Makefile2";
  if (!fs::exists(rules)) GTEST_SKIP() << "the build tree was not generated for make";
  const std::set<std::string> built = targets_built_with("klopf_programs", klopf_test::read_file(rules));
  for (const char* needed : {"klopfwerk", "klopfintro", "klopf_window", "klopf_data"}) {
    EXPECT_TRUE(built.count(needed)) << needed;
  }
  // The build-time generators are tools of the build; nothing of the tests,
  // the benchmarks or the install files (icons, man pages) is among them.
  for (const std::string& target : built) {
    EXPECT_EQ(target.find("test"), std::string::npos) << target;
    EXPECT_EQ(target.find("gtest"), std::string::npos) << target;
    EXPECT_EQ(target.find("bench"), std::string::npos) << target;
    EXPECT_EQ(target.find("probe"), std::string::npos) << target;
    EXPECT_NE(target, "make_icon");
    EXPECT_NE(target, "klopf_install_files");
  }
}

}  // namespace
