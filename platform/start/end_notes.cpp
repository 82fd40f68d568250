#include "start/end_notes.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "console/exit_handlers.h"
#include "graphics/adapters.h"
#include "machine/machine.h"
#include "machine/printable_text.h"
#include "start/program_identity.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string no_graphics_advice;

// Where an installed program lives below its prefix, and where its data is.
constexpr std::string_view installed_program_dir = "libexec/klopfwerk";
constexpr std::string_view installed_data_dir = "share/klopfwerk";
// Every data directory holds this driver file.
constexpr const char* sample_data_file = "EGAVGA.GFX";

fs::path program_directory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return fs::path(std::string(path, static_cast<std::size_t>(length))).parent_path();
}

bool holds_data(const fs::path& directory) {
  std::error_code error;
  return !directory.empty() && fs::is_regular_file(directory / sample_data_file, error);
}

// Where the data files are and how the program is started so that it finds them.
std::string how_to_start() {
  const std::string name = program_name();
  const fs::path directory = program_directory();
  const std::string make_target = name == "klopfintro" ? "make intro" : "make run";
  if (holds_data(directory)) {
    return "they are in " + directory.string() + ": start it there (cd " + directory.string() + " && ./" + name +
           "), or with `" + make_target + "` in the source tree";
  }
  const std::string folder = directory.string();
  if (folder.size() > installed_program_dir.size() &&
      folder.compare(folder.size() - installed_program_dir.size(), installed_program_dir.size(),
                     installed_program_dir) == 0) {
    const fs::path prefix = directory.parent_path().parent_path();
    if (holds_data(prefix / installed_data_dir)) {
      return "they are in " + (prefix / installed_data_dir).string() + ": start the installed command " +
             (prefix / "bin" / name).string() + ", which starts it there";
    }
  }
  return "a build puts them beside the programs in build/bin, where `" + make_target +
         "` starts it; an installed copy (make install, or the Debian package) is started by the command " + name;
}

std::string current_directory() {
  std::error_code error;
  const fs::path here = fs::current_path(error);
  return error ? std::string("unknown") : printable_text(here.string());
}

void write_end_note() {
  std::string note;
  const std::int16_t result = machine().graphics_start_result;
  if (result == grNotDetected) {
    note = machine().adapter == 0
               ? "KLOPF_ADAPTER=none emulates no graphics card; leave it unset (vga) or name one of " +
                     accepted_adapter_names()
               : no_graphics_advice;
  } else if (result == grFileNotFound) {
    // klopfintro asks for the driver's directory, klopfwerk looks only here.
    const bool asks = std::string_view(program_name()) == "klopfintro";
    note = "the driver and font files (*.GFX, *.CHR) are looked for in the current directory (" + current_directory() +
           (asks ? ") or the one typed at the driver prompt; " : "); ") + how_to_start();
  }
  if (note.empty()) return;
  std::fprintf(stderr, "%s: %s\n", program_name(), note.c_str());
}

}  // namespace

void install_end_notes(std::string advice_without_graphics) {
  no_graphics_advice = std::move(advice_without_graphics);
  set_end_note(write_end_note);
}

}  // namespace platform
