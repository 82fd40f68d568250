// The installed programs: an install into a prefix and the Debian package
// unpacked into a root, each started through its launcher from another
// directory, as a user starts them.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "recording/png_image.h"
#include "support/files.h"
#include "support/golden.h"
#include "support/program_run.h"
#include "support/spawned_program.h"

namespace {

namespace fs = std::filesystem;
using klopf_test::fresh_directory;
using klopf_test::ProgramRun;
using klopf_test::run_program;
using klopf_test::RunOptions;

// Quoted for the shell, whatever the path holds.
std::string quoted(const std::string& text) {
  // Inside single quotes the shell takes everything literally except the quote itself. Each one is
  // therefore written as close, escaped quote, reopen: it's becomes 'it'\''s'.
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

struct CommandResult {
  // Stays -1 when the command could not be started or did not exit normally, so it never passes
  // for an exit code.
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

// Runs `command` through the shell, limited in time so that nothing hangs.
CommandResult shell(const std::string& command) {
  CommandResult result;
  // The command is quoted as a whole to reach sh as one argument; its variables and && are then
  // handled by that inner shell. The redirection stands outside the quotes and so catches messages
  // from timeout as well. After 300 seconds timeout stops the command and exits with 124.
  FILE* pipe = popen(("timeout 300 sh -c " + quoted(command) + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  // The output is read to its end before pclose, since a command still writing to a closed pipe
  // would be stopped by a signal.
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    result.output.append(buffer.data(), got);
  }
  int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// Removes a temporary install tree when the test is done with it.
struct ScratchTree {
  fs::path root;
  // Runs on every way out of a test, also when an ASSERT returns early. The error_code overload is
  // used because an exception must not leave a destructor.
  ~ScratchTree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// GoogleTest's ASSERT macros work only in functions that return void, so a failed install is
// recorded here and the prefix is returned all the same.
fs::path install_into(const fs::path& prefix) {
  CommandResult install =
      shell(std::string(KLOPF_CMAKE_COMMAND) + " --install " + quoted(KLOPF_BUILD_DIR) + " --prefix " + quoted(prefix));
  EXPECT_EQ(install.exit_code, 0) << install.output;
  return prefix;
}

// The two escaped bytes are the UTF-8 form of the umlaut. The line end after the second "KVR" is
// part of the comparison: nothing may follow on that row.
const char* const farewell = "KVR>jetzt k\xC3\xB6nnen sie auch weitercomputern! R 1 7    GO!YEEEEAAAHHH\nKVR\n";

// Where the install puts things, below its prefix.
const char* const installed_files[] = {
    "bin/klopfwerk",
    "bin/klopfintro",
    "libexec/klopfwerk/klopfwerk",
    "libexec/klopfwerk/klopfintro",
    "libexec/klopfwerk/klopf_window.so",
    "share/klopfwerk/EGAVGA.GFX",
    "share/klopfwerk/TRIPLEX.CHR",
    "share/klopfwerk/HERSHEY.TXT",
    "share/applications/klopfwerk.desktop",
    "share/applications/klopfintro.desktop",
    "share/metainfo/org.example.klopfwerk.metainfo.xml",
    "share/metainfo/org.example.klopfintro.metainfo.xml",
    "share/icons/hicolor/scalable/apps/klopfwerk.svg",
    "share/icons/hicolor/scalable/apps/klopfintro.svg",
    "share/man/man6/klopfwerk.6.gz",
    "share/man/man6/klopfintro.6.gz",
    "share/doc/klopfwerk/README.md",
    "share/doc/klopfwerk/copyright",
    "share/doc/klopfwerk/changelog.gz",
};

// The icon theme's sizes, each icon as large as its folder says.
constexpr int icon_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Checks that each listed file is there, then opens the icons of both programs. An ASSERT in here
// leaves only this function; the calling test goes on.
void expect_layout(const fs::path& prefix) {
  for (const char* file : installed_files) {
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << "missing " << (prefix / file);
  }
  for (const char* program : {"klopfwerk", "klopfintro"}) {
    for (int size : icon_sizes) {
      // The folder carries the size twice, as in "48x48".
      const std::string folder = std::to_string(size) + "x" + std::to_string(size);
      const fs::path icon = prefix / "share/icons/hicolor" / folder / "apps" / (std::string(program) + ".png");
      platform::RgbImage image;
      std::string error;
      ASSERT_TRUE(platform::read_png(icon, image, &error)) << icon << ": " << error;
      // The size comes from the decoded picture, so an icon put into the wrong folder is noticed.
      EXPECT_EQ(image.width, size) << icon;
      EXPECT_EQ(image.height, size) << icon;
    }
  }
}

// The expected text only has to occur somewhere in the record file; it is not compared with the
// whole of it.
struct LauncherCase {
  const char* what;
  const char* program;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
  const char* script;
  int exit_code;
  const char* record_file;  // which record holds the expected text
  const char* expected;
};

// Arguments reach the program unchanged (a shell-special word included), and
// its exit code comes back unchanged.
const LauncherCase launcher_cases[] = {
    {"fix run to the farewell",
     "klopfwerk",
     {},
     {},
     "wait 500\nkey 4\nrepeat 15 1000 a\nkey 5\n",
     0,
     "screen.txt",
     farewell},
    {"fix run reads the panel's fonts",
     "klopfwerk",
     {},
     {},
     "wait 500\nkey 4\nrepeat 15 1000 a\nkey 5\n",
     0,
     "calls.log",
     "14500 outtextxy 480 90 \"64\"\n"},
    {"switch /H on EGA",
     "klopfwerk",
     {"/H"},
     {{"KLOPF_ADAPTER", "ega"}},
     "key 5\n",
     0,
     "calls.log",
     "initgraph 3 1 \"\""},
    {"glob as first word", "klopfwerk", {"/h*", "x y"}, {}, "key 5\n", 0, "calls.log", "0 first_argument => \"/h*\"\n"},
    {"shell-special first word",
     "klopfwerk",
     {"/H$HOME\"'`"},
     {},
     "key 5\n",
     0,
     "calls.log",
     "0 first_argument => \"/H$HOME\\\"'`\"\n"},
    {"no adapter",
     "klopfwerk",
     {},
     {{"KLOPF_ADAPTER", "none"}},
     "key x\n",
     1,
     "screen.txt",
     "Graphics error: Graphics hardware not detected\n"},
    {"break", "klopfwerk", {}, {}, "wait 500\nkey <Ctrl-Break>\n", 255, "final.json", "\"exit_code\": 255"},
    {"intro to its closing lines",
     "klopfintro",
     {},
     {},
     "wait 20000\nkey x\n",
     0,
     "screen.txt",
     "\nKVR, Klopfgasse 17, 12345 Taktstadt\n"},
};

// Starts every case by the launcher's full path from one shared empty directory, so the programs
// cannot find their data in the current directory.
void expect_launchers_work(const fs::path& prefix) {
  const fs::path elsewhere = fresh_directory("elsewhere");
  for (const LauncherCase& c : launcher_cases) {
    RunOptions options;
    options.arguments = c.arguments;
    options.environment = c.environment;
    options.working_dir = elsewhere;
    ProgramRun run = run_program((prefix / "bin" / c.program).string(), c.script, options);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what << "\n" << run.standard_error << run.screen();
    // At most 2000 characters of the record are shown, as a call log can be long.
    EXPECT_NE(run.file(c.record_file).find(c.expected), std::string::npos)
        << c.what << ": " << c.record_file << " lacks " << c.expected << "\n"
        << run.file(c.record_file).substr(0, 2000);
  }
  // Checked once after all cases, so a failure here does not tell which of the programs wrote the
  // file.
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "a program wrote into the directory it was started from";
}

TEST(PrefixInstall, HoldsTheLayoutAndRunsFromAnotherDirectory) {
  ScratchTree tree{fresh_directory("prefix")};
  const fs::path prefix = install_into(tree.root / "usr");
  expect_layout(prefix);
  klopf_test::expect_png_matches_golden(prefix / "share/icons/hicolor/64x64/apps/klopfwerk.png", "icon_klopfwerk");
  klopf_test::expect_png_matches_golden(prefix / "share/icons/hicolor/64x64/apps/klopfintro.png", "icon_klopfintro");
  expect_launchers_work(prefix);
  // What only the Debian package carries stays out of an install of one's own.
  EXPECT_FALSE(fs::exists(prefix / "share/lintian")) << "lintian overrides installed";
  // --version names the copyright file of this install, not another's.
  for (const char* program : {"klopfwerk", "klopfintro"}) {
    const CommandResult version = shell(quoted((prefix / "bin" / program).string()) + " --version");
    EXPECT_NE(version.output.find("Each part is named in " + fs::canonical(prefix).string() +
                                  "/share/doc/klopfwerk/copyright.\n"),
              std::string::npos)
        << version.output;
  }
}

// Started by name through PATH from a link elsewhere, with the script and
// the records named relative to the user's directory.
TEST(PrefixInstall, LauncherFollowsLinksAndKeepsTheCallersRelativePaths) {
  ScratchTree tree{fresh_directory("prefix")};
  const fs::path prefix = install_into(tree.root / "usr");
  const fs::path links = tree.root / "links";
  const fs::path home = tree.root / "home";
  fs::create_directories(links);
  fs::create_directories(home);
  // The link's own directory holds nothing else, so the launcher has to follow the link to find
  // the programs and data beside its real place.
  fs::create_symlink(prefix / "bin/klopfwerk", links / "klopfwerk");
  {
    // The script is closed before the program starts, so its text has left the buffer and is in
    // the file.
    std::FILE* script = std::fopen((home / "fix.txt").c_str(), "w");
    ASSERT_NE(script, nullptr);
    std::fputs("wait 500\nkey 4\nrepeat 15 1000 a\nkey 5\n", script);
    std::fclose(script);
  }
  // The script and record names are relative to the directory entered first. The links directory
  // stands at the front of PATH, so the bare name finds the link before any installed program.
  CommandResult run = shell("cd " + quoted(home) + " && PATH=" + quoted(links.string()) +
                            ":$PATH KLOPF_DISPLAY=headless KLOPF_SCRIPT=fix.txt "
                            "KLOPF_RECORD=records/fix klopfwerk");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // No run_program here, since the shell did the starting. An empty ProgramRun is pointed at the
  // records only to use its reading functions, which also shows that they landed below the
  // caller's directory.
  ProgramRun records;
  records.record_dir = home / "records/fix";
  // Only the beginning is compared, as long as the farewell itself; what the screen holds after it
  // does not matter.
  EXPECT_EQ(records.screen().substr(0, std::string(farewell).size()), farewell);
}

TEST(PrefixInstall, MovedTreeRunsAndBrokenTreeSaysWhy) {
  ScratchTree tree{fresh_directory("prefix")};
  const fs::path prefix = install_into(tree.root / "first");
  const fs::path moved = tree.root / "moved";
  // Moving the tree after the install makes any path fixed at install time point to nothing.
  fs::rename(prefix, moved);
  RunOptions options;
  options.working_dir = tree.root;
  EXPECT_EQ(run_program((moved / "bin/klopfwerk").string(), "key 5\n", options).exit_code, 0);

  // Without the data directory the start must fail. In the start-up tests exit code 3 also stands
  // for a run left waiting for a key, so the message is checked too, down to the name of the
  // missing directory.
  fs::remove_all(moved / "share/klopfwerk");
  ProgramRun broken = run_program((moved / "bin/klopfwerk").string(), "key 5\n", options);
  EXPECT_EQ(broken.exit_code, 3);
  EXPECT_NE(broken.standard_error.find("klopfwerk: the data directory"), std::string::npos) << broken.standard_error;
  EXPECT_NE(broken.standard_error.find("share/klopfwerk is missing"), std::string::npos) << broken.standard_error;
}

// The package built by CPack from this build tree, in `directory`.
fs::path build_package(const fs::path& directory) {
  // The scratch directory is both the working directory and the package directory, so the package
  // is written there.
  CommandResult cpack = shell("cd " + quoted(directory) + " && " + KLOPF_CPACK_COMMAND + " -G DEB --config " +
                              quoted(KLOPF_BUILD_DIR "/CPackConfig.cmake") + " -B " + quoted(directory));
  EXPECT_EQ(cpack.exit_code, 0) << cpack.output;
  fs::path deb;
  // CPack may leave other things beside the package, so it is picked by its extension. The path
  // stays empty if there is none, and callers must check that before using it.
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  EXPECT_FALSE(deb.empty()) << cpack.output;
  return deb;
}

TEST(DebianPackage, DeclaresItsRuntimeAndRunsUnpacked) {
  ScratchTree tree{fresh_directory("package")};
  const fs::path deb = build_package(tree.root);
  ASSERT_FALSE(deb.empty());
  EXPECT_EQ(deb.filename().string().rfind("klopfwerk_", 0), 0u) << deb;

  CommandResult info = shell("dpkg-deb -f " + quoted(deb) + " Package Maintainer Depends");
  ASSERT_EQ(info.exit_code, 0) << info.output;
  EXPECT_NE(info.output.find("Package: klopfwerk\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Maintainer: KLOPFWERK maintainers <klopfwerk@example.org>\n"), std::string::npos)
      << info.output;
  const std::size_t depends = info.output.find("Depends: ");
  ASSERT_NE(depends, std::string::npos) << info.output;
  const std::string depends_line = info.output.substr(depends, info.output.find('\n', depends) - depends);
  for (const char* runtime : {"libsdl2-2.0-0", "libpng16-16"}) {
    EXPECT_NE(depends_line.find(runtime), std::string::npos) << depends_line;
  }
  EXPECT_NE(shell("dpkg-deb -I " + quoted(deb)).output.find(depends_line), std::string::npos);

  const fs::path root = tree.root / "root";
  CommandResult unpack = shell("dpkg-deb -x " + quoted(deb) + " " + quoted(root));
  ASSERT_EQ(unpack.exit_code, 0) << unpack.output;
  expect_layout(root / "usr");
  EXPECT_TRUE(fs::is_regular_file(root / "usr/share/lintian/overrides/klopfwerk"));
  expect_launchers_work(root / "usr");
}

// The copyright file names each part with its licence, and carries the text
// (or, for the GPL, the place of the text) of every licence it names.
TEST(DebianPackage, CopyrightFileNamesEveryPartAndCarriesEachLicence) {
  ScratchTree tree{fresh_directory("package")};
  const fs::path deb = build_package(tree.root);
  ASSERT_FALSE(deb.empty());
  const CommandResult unpack = shell("dpkg-deb -x " + quoted(deb) + " " + quoted(tree.root / "root"));
  ASSERT_EQ(unpack.exit_code, 0) << unpack.output;
  const std::string copyright = klopf_test::read_file(tree.root / "root/usr/share/doc/klopfwerk/copyright");
  ASSERT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);

  struct Part {
    const char* files;
    const char* license;
  };
  // The line end in each licence text is needed: without it "License: GPL-3+" would also match the
  // longer line of the second part.
  const Part parts[] = {
      {"Files: *\n", "License: GPL-3+\n"},
      {"Files: libexec/klopfwerk/*\n", "License: GPL-3+ and GPL-2+ with Font exception and CC-BY-SA-4.0\n"},
      {"Files: share/klopfwerk/*.CHR\n", "License: Hershey\n"},
  };
  for (const Part& part : parts) {
    const std::size_t files = copyright.find(part.files);
    ASSERT_NE(files, std::string::npos) << part.files;
    // Paragraphs end at an empty line. Searching only up to there keeps the licence of a later
    // paragraph from being taken for this one's.
    const std::size_t paragraph_end = copyright.find("\n\n", files);
    EXPECT_NE(copyright.substr(files, paragraph_end - files).find(part.license), std::string::npos)
        << part.files << " lacks " << part.license;
  }
  // A stand-alone paragraph for each licence, with words the text holds.
  const std::pair<const char*, const char*> texts[] = {
      {"License: GPL-3+\n This program is free software", "/usr/share/common-licenses/GPL-3"},
      {"License: GPL-2+ with Font exception\n This font is free software",
       "As a special exception, if you create a document"},
      {"License: CC-BY-SA-4.0\n Attribution-ShareAlike 4.0 International", "Section 3 -- License Conditions."},
      {"License: Hershey\n This distribution of the Hershey Fonts", "originally created by Dr."},
  };
  // Each start text runs on from the licence's name into the first words of its text. That skips
  // the Files paragraphs, where the same name stands without the text. An empty line inside a
  // licence is written as " ." in this format, so the search still covers the whole text.
  for (const auto& [start, words] : texts) {
    const std::size_t at = copyright.find(start);
    ASSERT_NE(at, std::string::npos) << start;
    const std::size_t end = copyright.find("\n\n", at);
    EXPECT_NE(copyright.substr(at, end - at).find(words), std::string::npos) << start << " lacks " << words;
  }
  for (const char* source : {"unifont", "fonts-pc", "hershey-fonts-data"}) {
    EXPECT_NE(copyright.find(source), std::string::npos) << source;
  }
}

// Software centres can read what they list of each program: AppStream's own
// checker passes both files, as installed.
TEST(PrefixInstall, SoftwareCentreMetadataValidates) {
  if (klopf_test::on_path("appstreamcli").empty()) {
    GTEST_SKIP() << "appstreamcli is not installed (scripts/install-deps test)";
  }
  ScratchTree tree{fresh_directory("prefix")};
  const fs::path prefix = install_into(tree.root / "usr");
  for (const char* program : {"klopfwerk", "klopfintro"}) {
    const fs::path metainfo = prefix / "share/metainfo" / ("org.example." + std::string(program) + ".metainfo.xml");
    const CommandResult validate = shell("appstreamcli validate --no-net --pedantic " + quoted(metainfo.string()));
    EXPECT_EQ(validate.exit_code, 0) << metainfo << "\n" << validate.output;
  }
}

// Debian's package checker finds no error and no warning (what it reports on
// purpose is written down with its reason in packaging/lintian-overrides),
// and every hardening check passes.
TEST(DebianPackage, LintianReportsNothing) {
  if (klopf_test::on_path("lintian").empty()) GTEST_SKIP() << "lintian is not installed (scripts/install-deps test)";
  ScratchTree tree{fresh_directory("package")};
  const fs::path deb = build_package(tree.root);
  ASSERT_FALSE(deb.empty());
  // The extra options add explanations and minor remarks to the output, which is why the lines are
  // sorted out below.
  const CommandResult lintian = shell("lintian --info --pedantic " + quoted(deb));
  EXPECT_EQ(lintian.exit_code, 0) << lintian.output;
  std::string reported;
  std::size_t start = 0;
  while (start < lintian.output.size()) {
    // The last line may lack a line end. find then gives npos, min turns it into the output's
    // size, and the step past it ends the loop.
    const std::size_t end = std::min(lintian.output.find('\n', start), lintian.output.size());
    const std::string line = lintian.output.substr(start, end - start);
    // Errors and warnings count by their prefix; a hardening remark counts whatever its prefix, so
    // a milder one is caught as well.
    const bool serious = line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0;
    if (serious || line.find(" hardening-") != std::string::npos) reported += line + "\n";
    start = end + 1;
  }
  // Comparing with the empty string, not just testing for it, makes a failure print the lines that
  // were found.
  EXPECT_EQ(reported, "");
}

}  // namespace
