#pragma once
// Code page 437, the PC's 8-bit character set, and UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

extern const char32_t cp437_to_unicode[256];

// -1 when the code point has no code page 437 character.
int unicode_to_cp437(char32_t code_point);
// Writes the UTF-8 bytes of `code_point` into `out` (room for 4) and gives their number.
std::size_t encode_utf8(char32_t code_point, char* out);
void append_utf8(std::string& out, char32_t code_point);
std::string cp437_to_utf8(std::string_view cp437);
// Decodes one UTF-8 sequence at `pos` and advances it; false on bad bytes.
bool next_utf8(std::string_view utf8, std::size_t& pos, char32_t& code_point);

}  // namespace platform
