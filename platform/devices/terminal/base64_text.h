#pragma once
// Base64 (with padding), in which both image protocols carry their data.
#include <cstddef>
#include <string>

namespace platform {

void append_base64(std::string& out, const unsigned char* data, std::size_t size);

}  // namespace platform
