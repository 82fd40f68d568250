// A stand-in for speech-dispatcher's client library (libspeechd.so.2), found
// through LD_LIBRARY_PATH by a program started with KLOPF_SPEAK=1: each text
// it is asked to say is appended as a line to the file KLOPF_TEST_SPEECH_LOG
// names, with its priority.
#include <cstdio>
#include <cstdlib>

extern "C" {

struct SPDConnection {
  int unused;
};

SPDConnection* spd_open(const char*, const char*, const char*, int) {
  static SPDConnection connection{};
  return std::getenv("KLOPF_TEST_SPEECH_LOG") ? &connection : nullptr;
}

int spd_say(SPDConnection*, int priority, const char* text) {
  const char* log = std::getenv("KLOPF_TEST_SPEECH_LOG");
  std::FILE* out = log ? std::fopen(log, "a") : nullptr;
  if (!out) return -1;
  std::fprintf(out, "%d %s\n", priority, text);
  std::fclose(out);
  return 0;
}

void spd_close(SPDConnection*) {}
}
