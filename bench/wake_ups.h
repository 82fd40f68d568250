#pragma once
// How often a process woke: the voluntary context switches of all its
// threads, as the kernel counts them (each is a sleep that ended).
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <system_error>

namespace klopf_bench {

inline long wake_ups_of(pid_t pid) {
  long total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    std::string word;
    while (status >> word) {
      if (word != "voluntary_ctxt_switches:") continue;
      long count = 0;
      if (status >> count) total += count;
    }
  }
  return total;
}

}  // namespace klopf_bench
