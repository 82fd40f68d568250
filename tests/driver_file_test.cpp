// Finding and checking the driver files at graphics start-up: every way a
// file can be missing or broken gives its error code and message.
#include "graphics/driver_file.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "platform/graphics_surface.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using platform::machine;
using Bytes = std::vector<std::uint8_t>;

// A well-formed file with all VGA modes, from which the broken cases are made. Another `version`
// changes only what the file says of its version, so the other checks have nothing to object to.
Bytes vga_file(std::uint16_t version = platform::driver_file_version) {
  const platform::DriverFileEntry entry{VGA, platform::adapter_of(VGA)->modes};
  return platform::encode_driver_file({&entry, 1}, version);
}

// Replaces a file already there. Binary mode keeps bytes that look like line ends unchanged on
// every platform.
void write_file(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs initgraph for VGA mode 2 from an empty current directory with
// `directory` as the path; gives graphresult.
class DriverFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The current directory belongs to the whole process, so it is kept here and put back in
    // TearDown.
    home_ = fs::current_path();
    machine().adapter = VGA;
    machine().device = nullptr;
    fs::current_path(klopf_test::fresh_directory("cwd"));
    // Reading the result drops an error left by an earlier test, which would otherwise be taken
    // for this one's.
    graphresult();
  }
  void TearDown() override {
    // Leaves graphics if a test ended early inside it, so that the next test starts in text mode.
    if (machine().graphics_mode) closegraph();
    graphresult();
    fs::current_path(home_);
  }
  // Starts graphics once and leaves it again, so a test can call this repeatedly. The path counts
  // from the empty current directory made in SetUp, unless a test has put a file there.
  static std::int16_t start_from(const std::string& path, std::int16_t mode = 2) {
    std::int16_t driver = VGA;
    initgraph(driver, mode, path);
    // Read once into a variable, because reading graphresult resets it.
    const std::int16_t code = graphresult();
    // Graphics mode must be on exactly when the start succeeded; a failed start may not leave it
    // half entered.
    EXPECT_EQ(machine().graphics_mode, code == grOk);
    if (machine().graphics_mode) closegraph();
    return code;
  }

 private:
  fs::path home_;
};

// One way to spoil the driver file, with the code and message initgraph must then give.
struct BrokenCase {
  // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  std::function<void(const fs::path& file)> make;  // puts something at the driver file's place
  std::int16_t code;
  const char* message;
};
// GoogleTest finds this by its name and prints the case with it; otherwise it would dump the bytes
// of the struct.
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class BrokenFiles : public DriverFiles, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFiles, GiveTheirErrorAndMessage) {
  const fs::path directory = klopf_test::fresh_directory("drivers");
  // `make` gets the full path of a file that does not exist yet. The current directory is empty,
  // so no good file there can hide the error.
  GetParam().make(directory / "EGAVGA.GFX");
  EXPECT_EQ(start_from(directory.string()), GetParam().code);
  EXPECT_EQ(grapherrormsg(GetParam().code).view(), GetParam().message);
}

// These two messages name the file looked for; the ones for a wrong version or mode do not.
const char* const not_found = "Device driver file not found (EGAVGA.GFX)";
const char* const invalid = "Invalid device driver file (EGAVGA.GFX)";

INSTANTIATE_TEST_SUITE_P(
    DriverFiles, BrokenFiles,
    testing::Values(BrokenCase{"missing", [](const fs::path&) {}, grFileNotFound, not_found},
                    BrokenCase{"directory_of_that_name", [](const fs::path& f) { fs::create_directory(f); },
                               grFileNotFound, not_found},
                    BrokenCase{"empty", [](const fs::path& f) { write_file(f, {}); }, grInvalidDriver, invalid},
                    BrokenCase{"truncated",
                               [](const fs::path& f) {
                                 Bytes bytes = vga_file();
                                 // Cuts the end only, so the beginning of the file is still
                                 // correct.
                                 bytes.erase(bytes.end() - 5, bytes.end());
                                 write_file(f, bytes);
                               },
                               grInvalidDriver, invalid},
                    BrokenCase{"header_only",
                               [](const fs::path& f) {
                                 Bytes bytes = vga_file();
                                 // Keeps the first 20 bytes of a good file.
                                 bytes.resize(20);
                                 write_file(f, bytes);
                               },
                               grInvalidDriver, invalid},
                    BrokenCase{"one_byte_changed",
                               [](const fs::path& f) {
                                 Bytes bytes = vga_file();
                                 // Flips a single bit and leaves the length as it was, so a check
                                 // of the size alone would not notice.
                                 bytes[30] ^= 0x01;
                                 write_file(f, bytes);
                               },
                               grInvalidDriver, invalid},
                    BrokenCase{"bytes_appended",
                               [](const fs::path& f) {
                                 Bytes bytes = vga_file();
                                 // Every byte of the good file is still in place; one too many
                                 // behind them must be enough to refuse it.
                                 bytes.push_back(0);
                                 write_file(f, bytes);
                               },
                               grInvalidDriver, invalid},
                    BrokenCase{"random_bytes",
                               [](const fs::path& f) {
                                 // The fixed seed gives the same 300 bytes on every run, so a
                                 // failure can be repeated.
                                 std::mt19937 random(17);
                                 Bytes bytes(300);
                                 for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
                                 write_file(f, bytes);
                               },
                               grInvalidDriver, invalid},
                    BrokenCase{"unknown_colour_count",
                               [](const fs::path& f) {
                                 // The file is properly encoded and only its contents are wrong: 7
                                 // is no colour count the start accepts.
                                 const platform::AdapterMode odd[] = {{640, 480, 7, {}}};
                                 const platform::DriverFileEntry entry{VGA, odd};
                                 write_file(f, platform::encode_driver_file({&entry, 1}));
                               },
                               grInvalidDriver, invalid},
                    BrokenCase{"larger_than_the_screen",
                               [](const fs::path& f) {
                                 // Properly encoded too, but 2048 pixels is wider than the screen
                                 // can hold.
                                 const platform::AdapterMode huge[] = {{2048, 480, 16, {}}};
                                 const platform::DriverFileEntry entry{VGA, huge};
                                 write_file(f, platform::encode_driver_file({&entry, 1}));
                               },
                               grInvalidDriver, invalid},
                    BrokenCase{"over_16_megabytes",
                               [](const fs::path& f) {
                                 write_file(f, vga_file());
                                 // Grows a good file to one byte over the limit. The added part
                                 // reads as zeros.
                                 fs::resize_file(f, platform::max_driver_file_size + 1);  // sparse
                               },
                               grInvalidDriver, invalid},
                    BrokenCase{"other_version", [](const fs::path& f) { write_file(f, vga_file(2)); }, grInvalidVersion,
                               "Invalid version"},
                    BrokenCase{"mode_not_offered",
                               [](const fs::path& f) {
                                 // Keeps modes 0 and 1 only, while start_from asks for mode 2. The
                                 // file itself is valid, hence the code for the mode and not for
                                 // the driver.
                                 const platform::DriverFileEntry entry{VGA, platform::adapter_of(VGA)->modes.first(2)};
                                 write_file(f, platform::encode_driver_file({&entry, 1}));
                               },
                               grInvalidMode, "Invalid graphics mode for selected driver"},
                    BrokenCase{"driver_not_served",
                               [](const fs::path& f) {
                                 // A valid file under the VGA name that holds only EGA: the
                                 // entry's driver counts, not the file name.
                                 const platform::DriverFileEntry entry{EGA, platform::adapter_of(EGA)->modes};
                                 write_file(f, platform::encode_driver_file({&entry, 1}));
                               },
                               grInvalidDriver, invalid},
                    BrokenCase{"another_adapters_file_renamed",
                               [](const fs::path& f) { fs::copy_file(fs::path(KLOPF_BIN_DIR) / "HERC.GFX", f); },
                               grInvalidDriver, invalid}),
    [](const testing::TestParamInfo<BrokenCase>& tested) { return std::string(tested.param.name); });

TEST_F(DriverFiles, ThePathIsSearchedFirstThenTheCurrentDirectory) {
  const fs::path path = klopf_test::fresh_directory("path");
  // Neither place has a file yet, which makes sure that the successes below come from the files
  // written here.
  EXPECT_EQ(start_from(""), grFileNotFound);
  write_file(path / "EGAVGA.GFX", vga_file());
  EXPECT_EQ(start_from(path.string()), grOk);
  // A path may end in a slash or not.
  EXPECT_EQ(start_from(path.string() + "/"), grOk);
  EXPECT_EQ(start_from(""), grFileNotFound) << "an empty path is the current directory";

  // The relative name puts the file into the current directory that SetUp made.
  write_file("EGAVGA.GFX", vga_file());
  EXPECT_EQ(start_from(""), grOk);
  EXPECT_EQ(start_from((path / "nowhere").string()), grOk) << "falls back to the current directory";
  // A good file still lies in the current directory, yet the broken one in the path decides: the
  // search goes on only when a file is missing, not when it is bad.
  write_file(path / "EGAVGA.GFX", {1, 2, 3});
  EXPECT_EQ(start_from(path.string()), grInvalidDriver) << "the first file found is the one used";
  fs::remove(path / "EGAVGA.GFX");
  fs::create_directory(path / "EGAVGA.GFX");
  EXPECT_EQ(start_from(path.string()), grOk) << "a directory is no file: the next place counts";
}

TEST_F(DriverFiles, ThePathIsCutAt255Characters) {
  const fs::path path = klopf_test::fresh_directory("path");
  write_file(path / "EGAVGA.GFX", vga_file());
  std::string typed = path.string();
  // Leaves room to lengthen the path to 255 below.
  ASSERT_LT(typed.size(), 250u);
  // Each "/." adds two characters without changing the directory meant, so the rest must be even.
  // From 100 characters 155 are missing: one slash, then 77 pairs, give exactly 255.
  if ((255 - typed.size()) % 2) typed += '/';
  while (typed.size() < 255) typed += "/.";
  EXPECT_EQ(start_from(typed), grOk);
  // Uncut, this would name a directory that does not exist, and the empty current directory would
  // give grFileNotFound.
  EXPECT_EQ(start_from(typed + "/missing"), grOk) << "what lies past 255 characters is cut";
}

// Checks the files in the build's output directory against the adapter table in memory, calling
// the search directly for each mode instead of starting graphics.
TEST_F(DriverFiles, TheBuildWritesAFileForEveryDriver) {
  for (const platform::Adapter& adapter : platform::adapters()) {
    for (std::size_t mode = 0; mode < adapter.modes.size(); ++mode) {
      // Made anew for each mode, so values from the mode before cannot pass for this one's.
      platform::AdapterMode read{};
      const std::string file = platform::driver_file_name(adapter.driver);
      // ASSERT, because the comparisons below mean something only when `read` was filled.
      ASSERT_EQ(platform::find_driver_file(file, KLOPF_BIN_DIR, adapter.driver, static_cast<int>(mode), read),
                platform::DriverFileStatus::ok)
          << file << " mode " << mode;
      EXPECT_EQ(read.width, adapter.modes[mode].width);
      EXPECT_EQ(read.height, adapter.modes[mode].height);
      EXPECT_EQ(read.colours, adapter.modes[mode].colours);
      EXPECT_EQ(read.palette, adapter.modes[mode].palette);
    }
  }
}

}  // namespace
