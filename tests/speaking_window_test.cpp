// KLOPF_SPEAK=1 in the window: the announcements reach the speech service's
// client library, loaded at run time (here a stand-in that writes down what
// it is asked to say); without the library the program says why on standard
// error and runs on.
#include <dlfcn.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program_run.h"
#include "support/window_session.h"

namespace {

using klopf_test::WindowSession;

// What the stand-in was asked to say, once `pattern` is found in it (or after
// the time allowed).
std::string spoken_once(const std::filesystem::path& log, const std::regex& pattern) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(klopf_test::show_seconds);
  for (;;) {
    std::string said = std::filesystem::exists(log) ? klopf_test::read_file(log) : "";
    if (std::regex_search(said, pattern) || std::chrono::steady_clock::now() > deadline) return said;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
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
  std::string said = spoken_once(log, std::regex("\n?3 [^\n]*4\\.FIX"));
  ASSERT_TRUE(std::regex_search(said, std::regex("(^|\n)3 KVR-K L O P F W E R K - V1.0b 29/7/1993, MENÜ, "))) << said;
  ASSERT_TRUE(session.type({"2"})) << session.x().last_error();
  said = spoken_once(log, std::regex("\n3 Auflösung\\?\n"));
  ASSERT_NE(said.find("\n3 Auflösung?\n"), std::string::npos) << said;
  ASSERT_TRUE(session.type({"3", "Return"})) << session.x().last_error();
  said = spoken_once(log, std::regex("\n3 Start mit Taste!\n"));
  ASSERT_NE(said.find("\n3 Start mit Taste!\n"), std::string::npos) << said;
  ASSERT_TRUE(session.type({"a", "a", "a"})) << session.x().last_error();
  said = spoken_once(log, std::regex("\n3 \\d+ BPM, plus/minus 40, "));
  ASSERT_TRUE(std::regex_search(said, std::regex("\n3 \\d+ BPM, plus/minus 40, "))) << said;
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
