/*
 * Scrolls two messages across the text screen, each by one character per frame, until a key is
 * waiting. Each ScrollLine is filled in and joined by build_line once; after that the loop shows
 * the start of `line` and rotates it in place, so the string itself holds the scroll position.
 */
#include "laufschrift.h"

#include <algorithm>
#include <cstddef>

#include "platform/console.h"

namespace {

constexpr std::size_t window_columns = 80;

ScrollLine lower_line;
ScrollLine upper_line;

void build_line(ScrollLine& scroll_line) {
  scroll_line.line = scroll_line.text;
  scroll_line.line.append(scroll_line.tail);
}

// The test also keeps a negative pause from turning into a huge unsigned one.
void pause_after(const ScrollLine& scroll_line) {
  if (scroll_line.pause > 0) pause_ms(static_cast<std::uint32_t>(scroll_line.pause));
}

}  // namespace

void show_window(const ScrollLine& scroll_line) {
  // A negative width is raised to 0 before the cast; -1 would otherwise become a huge size and
  // show the full window.
  const std::size_t shown = std::min({static_cast<std::size_t>(std::max<std::int16_t>(scroll_line.width, 0)),
                                      window_columns, scroll_line.line.size()});
  move_cursor(1, scroll_line.row);
  write_line(scroll_line.line.view().substr(0, shown));
}

void rotate_line(ScrollLine& scroll_line) {
  ShortString& line = scroll_line.line;
  // For an empty line, size() - 1 below would wrap around.
  if (line.empty()) return;
  const char first = line[0];
  // Shifts in place from the front: "ABCD" becomes "BCDA".
  for (std::size_t i = 1; i < line.size(); ++i) line[i - 1] = line[i];
  line[line.size() - 1] = first;
}

void run_laufschrift() {
  clear_screen();

  lower_line.text.assign(
      " Hier ist KLOPFWERK, der Tempomesser fuer alle DJs und Mixer: klopf mit und lies die BPM ab  .The end");
  lower_line.tail.assign("  -KLOPFWERK- -KLOPFWERK- -KLOPFWERK-  . sis intru is wrieten in VELOX-SYSTEM5 ");
  lower_line.width = 80;
  lower_line.pause = 65;
  lower_line.row = 20;
  build_line(lower_line);

  // The literal is split because a hex escape takes in every hex digit that follows, and the "e"
  // would count as one.
  upper_line.text.assign(
      "Ich gr\x81\xE1"
      "e: Die ganze Jhgst.1* especially: Konrad,Gustav(2x),R 17,K.L.,M.P.,U.W. et NEBULO");
  upper_line.tail.assign("       ->Ich entschuldige mich hiermit  f\x81r diese besch***ene Laufschrift<-     ");
  upper_line.width = 80;
  upper_line.pause = 75;
  upper_line.row = 10;
  build_line(upper_line);

  write_text("LOOK AT R17 !");

  // The key is tested only at the end of a frame and left waiting.
  do {
    show_window(lower_line);
    // Rotated after showing, so the first frame starts with the message's first character. The two
    // pauses add up to 140 ms a frame.
    rotate_line(lower_line);
    pause_after(lower_line);
    show_window(upper_line);
    rotate_line(upper_line);
    move_cursor(10, 16);
    write_line(" Erst unten lesen  ,dann oben!   (c)R17");
    pause_after(upper_line);
  } while (!key_pressed());

  clear_screen();
  write_line("Skate or Die! Keep on scratching! Make some TEKKKKNO! MIX and CUT!");
  write_line("Wenn Ihr nicht wisst wohin Ihr Eure Weissmuster SCHICKEN sollt:");
  write_line("KVR, Klopfgasse 17, 12345 Taktstadt");
}
