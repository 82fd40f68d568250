// Writes the graphics driver files (CGA.GFX, EGAVGA.GFX, ...) from the
// adapter table into the directory given as the only argument. Each file
// serves every driver whose adapter names it.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/adapters.h"
#include "graphics/driver_file.h"

// Collects the distinct file stems first, then gathers each stem's adapters in table order,
// encodes them and writes one file. The first failure ends the run with status 1, leaving files
// already written for earlier stems in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_driver_files OUTPUT_DIRECTORY\n");
    return 2;
  }
  std::vector<std::string_view> stems;
  for (const platform::Adapter& adapter : platform::adapters()) {
    bool seen = false;
    // For stems A, B, A the list becomes A, B, so no file is written twice.
    for (std::string_view stem : stems) seen = seen || stem == adapter.file_stem;
    if (!seen) stems.push_back(adapter.file_stem);
  }
  for (std::string_view stem : stems) {
    std::vector<platform::DriverFileEntry> entries;
    for (const platform::Adapter& adapter : platform::adapters()) {
      if (adapter.file_stem == stem) entries.push_back({adapter.driver, adapter.modes});
    }
    const std::vector<std::uint8_t> bytes = platform::encode_driver_file(entries);
    // Tested before the output is opened, so a failed encoding doesn't truncate an existing file.
    if (bytes.empty()) {
      std::fprintf(stderr, "make_driver_files: the table for %.*s does not fit the file format\n",
                   static_cast<int>(stem.size()), stem.data());
      return 1;
    }
    const std::string path = std::string(argv[1]) + "/" + std::string(stem) + ".GFX";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered bytes and records a failure in the stream, so the single test below
    // covers opening, writing and flushing.
    out.close();
    if (!out) {
      std::fprintf(stderr, "make_driver_files: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
