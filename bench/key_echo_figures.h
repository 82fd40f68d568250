#pragma once
// The key-echo peer's own figures as it prints them on its way out
// (key_echo.cpp): "keys N p50 X p99 Y max Z", in milliseconds.
#include <sstream>
#include <string>

namespace bench {

struct KeyEchoFigures {
  double p50_ms = -1, p99_ms = -1, max_ms = -1;
};

// False when `output` does not hold the peer's line.
inline bool read_key_echo_figures(const std::string& output, KeyEchoFigures& figures) {
  std::istringstream printed(output);
  std::string keys_word, p50_word, p99_word, max_word;
  unsigned long keys = 0;
  printed >> keys_word >> keys >> p50_word >> figures.p50_ms >> p99_word >> figures.p99_ms >> max_word >>
      figures.max_ms;
  return printed && keys_word == "keys" && max_word == "max";
}

}  // namespace bench
