#pragma once
// The graphics layer's data files (drivers and fonts) are read the same way:
// a regular file of the given name, looked for first in the directory the
// program gave (when it gave one) and then in the current directory, and
// refused unread when it is larger than any valid file of its kind. Only
// regular files count: a fifo or a device of that name is never waited on.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

enum class DataFileStatus {
  ok,
  not_found,   // no regular file of that name in either place
  unreadable,  // there, but it cannot be opened or read
  too_large,   // there, but larger than `max_size`
};

// On ok, `bytes` holds the whole file. A file found in the first directory
// is the one taken, whatever its state; only when none is there is the
// current directory tried.
DataFileStatus read_data_file(std::string_view name, std::string_view first_directory, std::size_t max_size,
                              std::vector<std::uint8_t>& bytes);

}  // namespace platform
