// The Makefile's targets as a newcomer uses them: `make run` builds only
// what it runs and installs only what that needs, a bare `make` builds the
// programs, `make help` lists the targets, `make install` takes PREFIX and
// DESTDIR. What a target would do is read with `make -n`; what a build
// target depends on, from the build tree's own rules.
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
  for (const char* target : {"help", "programs", "run", "intro", "install", "package", "build", "test", "test-asan",
                             "test-tsan", "bench", "check", "format", "fuzz", "screenshots", "clean"}) {
    EXPECT_NE(listed.find("\n  " + std::string(target) + " "), std::string::npos) << target << "\n" << listed;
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
