#include "start/end_notes.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "console/exit_handlers.h"
#include "graphics/adapters.h"
#include "graphics/graphics_hooks.h"
#include "machine/device.h"
#include "machine/machine.h"
#include "machine/printable_text.h"
#include "machine/program_identity.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Held here because the registered hook takes no arguments; empty means there is nothing to say
// about missing graphics.
std::string no_graphics_advice;

// Where an installed program lives below its prefix, and where its data is.
constexpr std::string_view installed_program_dir = "libexec/klopfwerk";
constexpr std::string_view installed_data_dir = "share/klopfwerk";
// Every data directory holds this driver file.
constexpr const char* sample_data_file = "EGAVGA.GFX";

bool holds_data(const fs::path& directory) {
  std::error_code error;
  // Without the empty check the joined path would be relative and test the current directory
  // instead. The error_code overload gives false where the other would throw.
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
  // True when the path ends in the installed directory with something before it:
  // /usr/libexec/klopfwerk does, and two parents up is /usr, so the data is sought in
  // /usr/share/klopfwerk.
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

// Set once the note on the data files' place is on standard error.
bool data_files_note_written = false;

std::string data_files_note() {
  // klopfintro asks for the driver's directory, klopfwerk looks only here.
  const bool asks = std::string_view(program_name()) == "klopfintro";
  return "the driver and font files (*.GFX, *.CHR) are looked for in the current directory (" + current_directory() +
         (asks ? ") or the one typed at the driver prompt; " : "); ") + how_to_start();
}

void write_note(const std::string& note) { std::fprintf(stderr, "%s: %s\n", program_name(), note.c_str()); }

// A device that draws on the terminal standard error writes to would have
// the note drawn over: there it waits for the end, after the device.
bool note_disturbs_screen() {
  const Device* device = machine().device;
  return device && device->name() == "terminal" && isatty(STDERR_FILENO) == 1;
}

void write_end_note() {
  std::string note;
  const std::int16_t result = machine().graphics_start_result;
  if (result == grNotDetected) {
    note = machine().adapter == 0
               ? "KLOPF_ADAPTER=none emulates no graphics card; leave it unset (vga) or name one of " +
                     accepted_adapter_names()
               : no_graphics_advice;
  } else if (result == grFileNotFound && !data_files_note_written) {
    note = data_files_note();
  }
  if (note.empty()) return;
  write_note(note);
}

// The graphics start-up found no driver file: says at once where the data
// files are, before the program waits for a key over its error message;
// once per run. Where the device draws on the terminal of standard error,
// the note comes at the end instead.
void note_driver_file_not_found() {
  if (data_files_note_written || note_disturbs_screen()) return;
  data_files_note_written = true;
  write_note(data_files_note());
  std::fflush(stderr);
}

}  // namespace

void install_end_notes(std::string advice_without_graphics) {
  no_graphics_advice = std::move(advice_without_graphics);
  set_end_note(write_end_note);
  on_driver_file_missing(note_driver_file_not_found);
}

}  // namespace platform
