#pragma once
// The program's own name, for its messages on standard error, and the end of
// a start-up that cannot go on.
#include <filesystem>
#include <string_view>

namespace platform {

// The last part of argv[0]; "program" until set.
void set_program_name(const char* argv0);
const char* program_name();

// The directory of the running program's own file; empty where the system
// does not say.
std::filesystem::path program_directory();

// Writes "NAME: message" on standard error and ends the process with exit
// code 2: a setting the program cannot run with.
[[noreturn]] void refuse_setting(std::string_view message);

}  // namespace platform
