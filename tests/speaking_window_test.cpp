// KLOPF_SPEAK=1 in the window: the announcements reach the speech service's
// client library, loaded at run time (here a stand-in that writes down what
// it is asked to say); without the library the program says why on standard
// error and runs on.
#include <dlfcn.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program_run.h"
#include "support/window_session.h"

namespace {

using klopf_test::WindowSession;

// What the stand-in was asked to say, once `part` is in it (or after the time allowed).
std::string spoken_once(const std::filesystem::path& log, const std::function<bool(const std::string&)>& found) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(klopf_test::show_seconds);
  for (;;) {
    std::string said = std::filesystem::exists(log) ? klopf_test::read_file(log) : "";
    if (found(said) || std::chrono::steady_clock::now() > deadline) return said;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A line "3 N BPM, plus/minus 40, ...": the reading of three taps, first.
bool reading_said(const std::string& said) {
  constexpr std::string_view reading = " BPM, plus/minus 40, ";
  for (std::size_t at = said.find(reading); at != std::string::npos; at = said.find(reading, at + 1)) {
    std::size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(said[start - 1]))) --start;
    if (start < at && start >= 3 && said.compare(start - 3, 3, "\n3 ") == 0) return true;
  }
  return false;
}

class SpeakingWindow : public klopf_test::WindowSessionTest {};

TEST_F(SpeakingWindow, SaysTheMenuThePromptTheReadoutAndTheFarewell) {
  const std::filesystem::path log = klopf_test::fresh_directory("speech") / "said.txt";
  WindowSession session("klopfwerk", {{"SDL_AUDIODRIVER", "dummy"},
                                      {"KLOPF_SPEAK", "1"},
                                      {"LD_LIBRARY_PATH", KLOPF_SPEECH_STUB_DIR},
                                      {"KLOPF_TEST_SPEECH_LOG", log.string()}});
  ASSERT_EQ(session.problem(), "");
  // Each said with the priority whose newer messages replace older ones not yet spoken.
  std::string said = spoken_once(log, [](const std::string& s) { return s.find("4.FIX") != std::string::npos; });
  ASSERT_EQ(said.rfind("3 KVR-K L O P F W E R K - V1.0b 29/7/1993, MEN\xc3\x9c, ", 0), 0u) << said;
  ASSERT_TRUE(session.type({"2"})) << session.x().last_error();
  said = spoken_once(log, [](const std::string& s) { return s.find("\n3 Aufl\xc3\xb6sung?\n") != std::string::npos; });
  ASSERT_NE(said.find("\n3 Aufl\xc3\xb6sung?\n"), std::string::npos) << said;
  ASSERT_TRUE(session.type({"3", "Return"})) << session.x().last_error();
  said = spoken_once(log, [](const std::string& s) { return s.find("\n3 Start mit Taste!\n") != std::string::npos; });
  ASSERT_NE(said.find("\n3 Start mit Taste!\n"), std::string::npos) << said;
  ASSERT_TRUE(session.type({"a", "a", "a"})) << session.x().last_error();
  said = spoken_once(log, reading_said);
  ASSERT_TRUE(reading_said(said)) << said;
  ASSERT_TRUE(session.type({"5"})) << session.x().last_error();
  klopf_test::expect_program_ends(session, "The menu key 5", 0,
                                  "KVR>jetzt k\xc3\xb6nnen sie auch weitercomputern! R 1 7    GO!YEEEEAAAHHH\n"
                                  "KVR\n");
  said = klopf_test::read_file(log);
  EXPECT_NE(said.find("\n3 KVR>\n3 jetzt können sie auch weitercomputern! R 1 7 GO!YEEEEAAAHHH, KVR\n"),
            std::string::npos)
      << said;
}

TEST_F(SpeakingWindow, WithoutTheSpeechLibrarySaysWhyAndRunsOn) {
  if (void* installed = dlopen("libspeechd.so.2", RTLD_NOW)) {
    dlclose(installed);
    GTEST_SKIP() << "speech-dispatcher's library is installed here";
  }
  WindowSession session("klopfwerk", {{"SDL_AUDIODRIVER", "dummy"}, {"KLOPF_SPEAK", "1"}});
  ASSERT_EQ(session.problem(), "");
  ASSERT_TRUE(session.type({"5"})) << session.x().last_error();
  klopf_test::expect_program_ends(session, "The menu key 5", 0,
                                  "KVR>jetzt k\xc3\xb6nnen sie auch weitercomputern! R 1 7    GO!YEEEEAAAHHH\n"
                                  "KVR\n");
  EXPECT_NE(session.program().errors().find("klopfwerk: KLOPF_SPEAK=1: nothing is said aloud: libspeechd.so.2 "
                                            "cannot be loaded (install speech-dispatcher)\n"),
            std::string::npos)
      << session.program().errors();
}

}  // namespace
