#include "text_mirror/speech_output.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/program_identity.h"
#include "text_mirror/spoken_words.h"
#include "text_mirror/text_mirror.h"

namespace platform {
namespace {

constexpr char speak_variable[] = "KLOPF_SPEAK";

// The browser build has no window, and no libraries to load: its page speaks
// through the live region.
#ifndef __EMSCRIPTEN__
// The client library of speech-dispatcher, by its stable name.
constexpr char speech_library[] = "libspeechd.so.2";

// The few calls of its C interface that are used, as it declares them
// (SPDConnection is opaque; the modes and priorities are its enums' values).
struct SpeechConnection;
using SpdOpen = SpeechConnection* (*)(const char* client_name, const char* connection_name, const char* user_name,
                                      int mode);
using SpdSay = int (*)(SpeechConnection* connection, int priority, const char* text);
using SpdClose = void (*)(SpeechConnection* connection);
constexpr int spd_mode_single = 0;
// A newer message of this priority replaces one not yet spoken: the latest
// reading is the one that counts.
constexpr int spd_priority_text = 3;

class Speech final : public TextMirrorListener {
 public:
  // False with the reason when there is no service to speak through.
  bool open(std::string* why_not) {
    library_ = dlopen(speech_library, RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
      *why_not = std::string(speech_library) + " cannot be loaded (install speech-dispatcher)";
      return false;
    }
    const auto spd_open = reinterpret_cast<SpdOpen>(dlsym(library_, "spd_open"));
    say_ = reinterpret_cast<SpdSay>(dlsym(library_, "spd_say"));
    close_ = reinterpret_cast<SpdClose>(dlsym(library_, "spd_close"));
    if (!spd_open || !say_ || !close_) {
      *why_not = std::string(speech_library) + " lacks spd_open, spd_say or spd_close";
      return false;
    }
    connection_ = spd_open(program_name(), "main", nullptr, spd_mode_single);
    if (!connection_) {
      *why_not = "the speech service does not answer (is speech-dispatcher running?)";
      return false;
    }
    text_mirror().listen(this);
    return true;
  }

  void texts_settled(const SettledTexts& texts) override {
    const std::string words = spoken_words(texts);
    if (!words.empty()) say_(connection_, spd_priority_text, words.c_str());
  }

  void close() {
    if (!connection_) return;
    text_mirror().stop_listening(this);
    close_(connection_);
    connection_ = nullptr;
  }

 private:
  void* library_ = nullptr;
  SpdSay say_ = nullptr;
  SpdClose close_ = nullptr;
  SpeechConnection* connection_ = nullptr;
};

Speech speech;
#endif

}  // namespace

void start_speech(std::string_view device_name) {
  const char* value = std::getenv(speak_variable);
  if (!value || !*value) return;
  if (std::string_view(value) != "1") {
    refuse_setting(std::string(speak_variable) + "=" + value + " is not a choice; accepted: 1");
  }
#ifdef __EMSCRIPTEN__
  static_cast<void>(device_name);
#else
  if (device_name != "window") return;
  std::string why_not;
  if (!speech.open(&why_not)) {
    std::fprintf(stderr, "%s: %s=1: nothing is said aloud: %s\n", program_name(), speak_variable, why_not.c_str());
  }
#endif
}

void finish_speech() {
#ifndef __EMSCRIPTEN__
  speech.close();
#endif
}

}  // namespace platform
