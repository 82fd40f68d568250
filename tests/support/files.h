#pragma once
// Whole files in and out, for tests.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace klopf_test {

// Empty when the file is missing.
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);
// The same for bytes.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace klopf_test
