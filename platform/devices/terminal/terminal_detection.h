#pragma once
// Which picture a terminal can show, found by asking it: the kitty graphics
// query, its name and cell size, then the primary device attributes (DA1),
// which every terminal answers, so its answer ends the wait. A kitty answer
// means kitty; the name iTerm2 or WezTerm, or a cell size report, means
// iTerm2's images; a DA1 answer that lists 4 (sixel graphics) sixel;
// anything else blocks.
// Inside tmux or screen, which swallow both protocols, only their name and
// the device attributes are asked, which they answer themselves. A tmux new
// enough to pass sequences on (found by its name's answer, wherever it runs)
// is asked to pass on the kitty query, the cell size queries and a status
// report: the outer terminal's answers to them come back only when
// passthrough is allowed, and its status report ends the wait.
#include <chrono>
#include <string>
#include <string_view>

#include "devices/terminal/terminal_graphics_setting.h"

namespace platform {

// An image id of our own for the query, so that its answer can be told.
inline constexpr std::string_view kitty_graphics_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
inline constexpr std::string_view device_attributes_query = "\x1b[c";
// The terminal's name and version (XTVERSION), and the cell size as
// terminals of iTerm2's inline-image protocol report it: either answer
// tells that protocol is spoken.
inline constexpr std::string_view version_query = "\x1b[>q";
inline constexpr std::string_view cell_size_query = "\x1b]1337;ReportCellSize\x1b\\";
// The text area's size in pixels, for terminals that do not put it in the
// window size of the terminal device.
inline constexpr std::string_view pixel_size_query = "\x1b[14t";
// Whether the terminal keeps a 24-bit colour: one is set, read back with
// DECRQSS (the terminal's answer names the colours it holds), then reset.
// Asked through tmux of the terminal it runs in: the cell size ("[6;HEIGHT;WIDTHt")
// and a status report ("[0n"), which every terminal answers, after the rest.
inline constexpr std::string_view cell_size_pixels_query = "\x1b[16t";
inline constexpr std::string_view status_report_query = "\x1b[5n";
inline constexpr std::string_view direct_colour_query = "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";

// A terminal that has not answered by then is taken to answer nothing: a
// local one answers within milliseconds, one over SSH within a round trip.
inline constexpr std::chrono::milliseconds local_detection_timeout{250};
inline constexpr std::chrono::milliseconds remote_detection_timeout{1000};
std::chrono::milliseconds detection_timeout();
// Answers that come later still count (for the next start of the picture)
// and are never keys, for this long after asking.
inline constexpr std::chrono::milliseconds late_answers_wait{5000};

// What the terminal said about itself.
struct TerminalAnswers {
  bool kitty_graphics = false;
  bool iterm_images = false;
  bool device_attributes = false;
  bool sixel = false;
  int pixel_width = 0, pixel_height = 0;  // 0: not told
  bool colour_report = false;             // the colours were read back
  bool direct_colour = false;             // ... and held the 24-bit one set
  int cell_width = 0, cell_height = 0;    // 0: not told
  bool status_report = false;             // the status report came
  // tmux named itself, with its version (0.0 when it gave none).
  bool tmux = false;
  int tmux_major = 0, tmux_minor = 0;

  // Takes one of the terminal's replies (as the key decoder gives them).
  void take(std::string_view reply);
};

// True when the terminal is at the other end of an SSH link.
bool over_ssh();
// True inside tmux or GNU screen (from the environment they set).
bool inside_multiplexer();
// True inside tmux (from the environment it sets).
bool inside_tmux();
// True when tmux named itself and is new enough to pass kitty images on.
bool tmux_may_pass_pictures(const TerminalAnswers& answers);
// The queries tmux passes on to the terminal it runs in: kitty's, the cell
// size in pixels where it is wanted, iTerm2's cell size report (WezTerm's
// answer), and the status report that ends the wait.
std::string queries_through_tmux(bool ask_cell_size);
// True on the Linux console, which shows neither protocol and would print
// the kitty query as text.
bool is_linux_console();

// The picture for what the terminal answered.
TerminalGraphics graphics_from_answers(const TerminalAnswers& answers);

// True when COLORTERM says the terminal shows 24-bit colour.
bool colour_variable_says_direct();
// Whether the terminal shows 24-bit colour: as COLORTERM says, else as the
// colours read back show, else as terminals do but macOS's Terminal before
// it learnt them.
bool shows_direct_colour(const TerminalAnswers& answers);

}  // namespace platform
