#pragma once
// Whole files in and out, for tests.
#include <filesystem>
#include <string>

namespace klopf_test {

// Empty when the file is missing.
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);

}  // namespace klopf_test
