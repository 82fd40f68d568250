#include "devices/headless/script_file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "machine/file_descriptor.h"
#include "machine/machine.h"

namespace platform {
namespace {

std::string cannot_read(int error_number) { return std::string("cannot read it: ") + std::strerror(error_number); }

bool break_came() { return machine().break_requested.load(); }

// A wait for the script's bytes looks for a break at least this often, in
// case the break signal came just before the wait began.
constexpr int break_look_ms = 200;

}  // namespace

ScriptFileRead read_script_file(const char* path, std::string& text, std::string& why_not) {
  text.clear();
  // Without O_NONBLOCK a named pipe would hold the open until a writer came.
  int opened = -1;
  while ((opened = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == EINTR) {
    if (break_came()) return ScriptFileRead::broken;
  }
  if (opened < 0) {
    why_not = cannot_read(errno);
    return ScriptFileRead::refused;
  }
  const FileDescriptor file(opened);
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) {
    why_not = cannot_read(errno);
    return ScriptFileRead::refused;
  }
  if (S_ISDIR(info.st_mode)) {
    why_not = "cannot read it: it is a directory";
    return ScriptFileRead::refused;
  }
  const bool pipe = S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
  char chunk[1 << 16];
  while (text.size() <= script_size_limit) {
    const ssize_t got = ::read(file.fd(), chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) {
      // A pipe read before anything was written to it has no writer:
      // the script it would bring cannot be told from none.
      if (pipe && text.empty()) {
        why_not = "cannot read it: it is a pipe that no program writes to";
        return ScriptFileRead::refused;
      }
      return ScriptFileRead::read;
    }
    if (errno == EAGAIN || errno == EINTR) {
      if (break_came()) return ScriptFileRead::broken;
      if (errno == EAGAIN) {
        // A pipe or a terminal still to bring its bytes: waited on until
        // they come or a break signal ends the wait.
        pollfd readable{file.fd(), POLLIN, 0};
        if (::poll(&readable, 1, break_look_ms) < 0 && errno != EINTR) {
          why_not = cannot_read(errno);
          return ScriptFileRead::refused;
        }
      }
      continue;
    }
    why_not = cannot_read(errno);
    return ScriptFileRead::refused;
  }
  why_not = "it is larger than 16 MB";
  return ScriptFileRead::refused;
}

}  // namespace platform
