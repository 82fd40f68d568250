// The words that announce a change: the readout panel drawn with the calls
// klopfwerk makes, the mirror settled as when the program waits, and what a
// screen reader or the speech service is then told.
#include "text_mirror/spoken_words.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "platform/console.h"
#include "platform/graphics_surface.h"
#include "text_mirror/text_mirror.h"

namespace {

class Announcements : public platform::TextMirrorListener {
 public:
  void texts_settled(const platform::SettledTexts& texts) override { said.push_back(platform::spoken_words(texts)); }
  std::vector<std::string> said;
};

class SpokenWords : public testing::Test {
 protected:
  void SetUp() override {
    platform::machine().device = nullptr;
    platform::machine().adapter = VGA;
    // As start-up does: the mirror hears the texts the graphics screen draws.
    platform::watch_graphics_texts(&platform::text_mirror());
    std::int16_t driver = DETECT, mode = 0;
    initgraph(driver, mode, KLOPF_BIN_DIR);
    ASSERT_EQ(graphresult(), grOk);
    settextjustify(1, 2);
    platform::text_mirror().settle();
    platform::text_mirror().listen(&heard_);
  }
  void TearDown() override {
    platform::text_mirror().stop_listening(&heard_);
    if (platform::machine().graphics_mode) closegraph();
    clear_screen();
    platform::text_mirror().settle();
    platform::watch_graphics_texts(nullptr);
  }
  // What is said when the program next waits.
  std::string settle() {
    heard_.said.clear();
    platform::text_mirror().settle();
    return heard_.said.empty() ? "(nothing)" : heard_.said.back();
  }
  static void panel() {
    setfillstyle(1, 14);
    bar3d(350, 75, 600, 450, 25, true);
    setfillstyle(4, 7);
    bar(375, 100, 575, 175);
    bar(450, 300, 550, 375);
    settextstyle(1, 1, 3);
    outtextxy(355, 110, "BPM");
    outtextxy(580, 110, "BPM");
    settextstyle(1, 0, 4);
    outtextxy(400, 320, "+/-");
    settextstyle(1, 0, 8);
    outtextxy(480, 90, "BPM");
    outtextxy(500, 290, "TO");
  }
  static void readout(const char* tempo, const char* tolerance) {
    setfillstyle(4, 7);
    bar(375, 100, 575, 175);
    bar(450, 300, 550, 375);
    settextstyle(1, 0, 8);
    outtextxy(480, 90, tempo);
    outtextxy(500, 290, tolerance);
  }

 private:
  Announcements heard_;
};

TEST_F(SpokenWords, AReadingIsSaidWithTheLabelsBesideItsNumbers) {
  panel();
  EXPECT_EQ(settle(), "BPM, BPM, BPM, plus/minus, TO");
  readout("120", "8");
  EXPECT_EQ(settle(), "120 BPM, plus/minus 8");
  // The same reading again is a new reading: it is said again.
  readout("120", "8");
  EXPECT_EQ(settle(), "120 BPM, plus/minus 8");
  // Nothing new: nothing said.
  EXPECT_EQ(settle(), "(nothing)");
}

TEST_F(SpokenWords, ReadingsComeBeforeTheOtherNewTexts) {
  panel();
  settle();
  readout("64", "8");
  settextstyle(3, 0, 5);
  outtextxy(145, 125, "1.AUTOMATIK");
  EXPECT_EQ(settle(), "64 BPM, plus/minus 8, 1.AUTOMATIK");
}

TEST_F(SpokenWords, ANumberWithoutALabelIsSaidAlone) {
  settextstyle(1, 0, 4);
  outtextxy(100, 300, "42");
  EXPECT_EQ(settle(), "42");
}

TEST_F(SpokenWords, ARowThatGrewSaysWhatItGained) {
  closegraph();
  clear_screen();
  write_text("KVR>");
  EXPECT_EQ(settle(), "KVR>");
  write_line("jetzt k\x94nnen sie");
  write_text("KVR");
  EXPECT_EQ(settle(), "jetzt können sie, KVR");
}

}  // namespace
