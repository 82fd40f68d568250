// The terminal device: the text screen drawn in the terminal with ANSI
// sequences, the graphics screen as kitty graphics, iTerm2 images, sixel
// images or half-blocks, keys read raw from standard input. Without a
// terminal on standard input its bytes are the keys, and its end is a break.
#include "devices/terminal/terminal_device.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "devices/frame_pacer.h"
#include "devices/terminal/terminal_detection.h"
#include "devices/terminal/terminal_graphics_setting.h"
#include "devices/terminal/terminal_keys.h"
#include "devices/terminal/terminal_layout.h"
#include "devices/terminal/terminal_output.h"
#include "devices/terminal/terminal_picture.h"
#include "devices/terminal/terminal_sequences.h"
#include "machine/cp437.h"
#include "machine/machine.h"
#include "recording/text_screen_dump.h"

namespace platform {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// No wait lasts longer, so a break set by a signal handler is seen soon.
constexpr auto longest_wait = milliseconds(50);
// A polling program sleeps this long when no key comes: a frame's time, so a
// polling loop that draws still reaches the frame rate.
constexpr auto idle_wait = milliseconds(16);
// The end of a pause is slept precisely: poll() counts whole milliseconds.
constexpr auto precise_tail = microseconds(1500);
// How long the terminal may take to make room for the last words of a
// program that ends (or stops): then they are dropped, and it ends anyway.
constexpr int give_back_ms = 500;

// Bytes read from the input at a time; each gives at most two key codes.
constexpr std::size_t input_chunk = 512;

// PC colours 0-15 as ANSI foreground colours; backgrounds are 10 more.
constexpr int ansi_foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int ansi_background_offset = 10;

constexpr std::string_view hide_cursor = "\x1b[?25l";
constexpr std::string_view show_cursor = "\x1b[?25h";
constexpr std::string_view clear_screen = "\x1b[0m\x1b[2J";
// Ends an image's string that a cut-off write may have left open.
constexpr std::string_view string_terminator = "\x1b\\";

// Input that would not fit the key queue stays unread until there is room.
bool room_for_input() { return KeyQueue::capacity - machine().keys.size() >= 2 * input_chunk; }

volatile sig_atomic_t size_changed = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t stop_requested = 0;

void on_window_change(int) { size_changed = 1; }
void on_continue(int) { continued = 1; }
void on_stop(int) { stop_requested = 1; }

// The terminal as it was found, for every way out of the process.
struct SavedTerminal {
  bool raw_input = false;
  bool drawing = false;
  bool restored = true;
  termios settings{};
  TerminalOutput output;
  // What gives the terminal back, the pictures' leftovers included.
  std::string give_back;
};
SavedTerminal saved;

// Only async-signal-safe calls: this may run from a fatal signal's handler.
void give_terminal_back() {
  if (saved.drawing) {
    if (saved.output.cut_off()) saved.output.write_within(string_terminator, give_back_ms);
    saved.output.clear_cut_off();
    saved.output.write_within(saved.give_back, give_back_ms);
  }
  if (saved.raw_input) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved.settings);
}

void restore_terminal() {
  if (saved.restored) return;
  saved.restored = true;
  give_terminal_back();
}

void make_raw(const termios& original) {
  termios raw = original;
  // Every key as it is struck: no echo, no line editing, no signals from
  // Ctrl-C or Ctrl-Z (they arrive as bytes 3 and 26: the break, and a stop
  // that gives the terminal back first), no translation of Enter or flow
  // control.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void install_handler(int number, void (*handler)(int)) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = handler;
  sigaction(number, &action, nullptr);
}

class TerminalDevice final : public Device, private TerminalKeySink {
 public:
  ~TerminalDevice() override { restore_terminal(); }

  bool open(std::string* why_not);

  std::string_view name() const override { return "terminal"; }
  DeviceAbilities abilities() override { return {.graphics = picture_ != nullptr}; }
  void screen_changed() override;
  void poll_input() override;
  void wait_for_input() override { wait_for_key(RealClock::time_point::max()); }
  void idle() override { wait_for_key(RealClock::now() + idle_wait); }
  void pause(std::uint32_t milliseconds) override;
  std::uint64_t elapsed_ms() override;
  ClockTime wall_clock() override { return local_clock_time(); }
  void set_tone(int) override {}  // no speaker here
  void finish(int exit_code) override;

 private:
  void character(std::uint8_t code) override;
  void extended(std::uint8_t scan_code) override;
  void reply(std::string_view answer) override;

  // Which picture to show, asking the terminal when told to.
  void choose_picture(TerminalGraphics graphics);
  void use_picture(TerminalGraphics graphics);
  void detect();
  // True while the terminal has been asked and may still answer.
  bool answers_due() const { return RealClock::now() < answers_due_until_; }
  std::chrono::milliseconds input_patience() const { return decoder_.patience(answers_due()); }
  void take_terminal();

  // Reads what has arrived, without blocking and without drawing.
  void read_input();
  // Acts on resizes, stops and continues, and draws what they need.
  void react_to_signals();
  // Sleeps until input arrives or `deadline`, at most `longest_wait`.
  void wait_for_readable(RealClock::time_point deadline);
  void wait_for_key(RealClock::time_point deadline);
  // Waits until `until`, taking keys meanwhile; ends early on a break.
  // `act_on_signals`: also redraw for resizes and stops, which a wait for a
  // frame's slot must not do (it is in the middle of drawing that frame).
  void wait_until(RealClock::time_point until, bool act_on_signals);
  void suspend();

  // Brings the terminal to what the machine shows.
  void draw();
  // Clears the terminal for the text or the graphics screen.
  void switch_screen(bool graphics, std::string& out);
  void draw_text(std::string& out);
  void draw_graphics(std::string& out, PictureBox changed);
  bool send(std::string_view out);
  bool breaking();
  static bool keep_waiting(void* self);

  RealClock::time_point start_;
  bool input_is_terminal_ = false;
  bool input_open_ = true;
  bool last_was_carriage_return_ = false;
  TerminalKeyDecoder decoder_;
  RealClock::time_point pending_since_;

  bool drawing_ = false;
  bool busy_ = false;  // drawing: signals wait until it is done
  bool break_seen_ = false;
  TerminalSize size_;
  TerminalAnswers answers_;
  bool pixel_size_told_ = false;  // the terminal answered the pixel size query
  RealClock::time_point answers_due_until_{};
  // Chosen by asking: an answer that comes after the wait may still bring a
  // better picture, taken when the picture starts anew.
  bool asked_for_picture_ = false;
  TerminalGraphics shown_kind_ = TerminalGraphics::none;

  // The text screen as the terminal shows it.
  bool drawn_valid_ = false;
  TextScreen drawn_;
  int drawn_column_ = 0, drawn_row_ = 0;  // where the terminal's cursor was left

  // The graphics screen.
  std::unique_ptr<TerminalPicture> picture_;
  ShownPixels pixels_;
  FramePacer pacer_;
  bool showing_graphics_ = false;
  bool screen_valid_ = false;  // false: cleared and drawn anew at the next draw
  bool finished_ = false;
};

bool TerminalDevice::open(std::string* why_not) {
  const std::optional<TerminalGraphics> graphics = chosen_terminal_graphics();
  if (!graphics) {
    if (why_not) {
      *why_not = std::string(terminal_graphics_variable) + "=" + std::getenv(terminal_graphics_variable) +
                 " is not a way of showing graphics; accepted: " + accepted_terminal_graphics_names();
    }
    return false;
  }
  start_ = RealClock::now();
  input_is_terminal_ = isatty(STDIN_FILENO) == 1;
  drawing_ = saved.output.open(STDOUT_FILENO);
  if (input_is_terminal_ && tcgetattr(STDIN_FILENO, &saved.settings) != 0) {
    if (why_not) *why_not = "the terminal's settings cannot be read";
    return false;
  }
  saved.raw_input = input_is_terminal_;
  saved.drawing = drawing_;
  saved.give_back = std::string(terminal_give_back);
  saved.restored = false;
  std::atexit(restore_terminal);
  if (input_is_terminal_) make_raw(saved.settings);

  install_handler(SIGWINCH, on_window_change);
  install_handler(SIGCONT, on_continue);
  // A stop is acted on by the program's thread, which gives the terminal
  // back first; a shell that has stops ignored keeps them so.
  struct sigaction stop {};
  if (sigaction(SIGTSTP, nullptr, &stop) == 0 && stop.sa_handler != SIG_IGN) install_handler(SIGTSTP, on_stop);

  tighten_timer_slack();
  size_ = terminal_size(STDOUT_FILENO);
  if (drawing_ && !send(terminal_take_over)) drawing_ = false;
  // Taking the terminal over cleared it; a terminal that prints what it
  // does not understand of the questions below is cleared again after them.
  screen_valid_ = true;
  if (drawing_) choose_picture(*graphics);
  draw();
  return true;
}

void TerminalDevice::choose_picture(TerminalGraphics graphics) {
  if (graphics == TerminalGraphics::automatic) {
    // Inside tmux or screen both protocols are swallowed, the Linux console
    // shows neither; a terminal that cannot answer (input from elsewhere) is
    // not asked.
    if (inside_multiplexer() || is_linux_console() || !input_is_terminal_) {
      graphics = TerminalGraphics::blocks;
    } else {
      detect();
      asked_for_picture_ = true;
      graphics = graphics_from_answers(answers_);
    }
  } else if (input_is_terminal_) {
    // Pictures of exact pixels want the terminal's pixel size, half-blocks
    // whether 24-bit colour shows.
    const bool exact = graphics != TerminalGraphics::blocks && graphics != TerminalGraphics::none;
    const bool blocks_may_ask = graphics == TerminalGraphics::blocks && !colour_variable_says_direct() &&
                                !inside_multiplexer() && !is_linux_console();
    if ((exact && !size_.pixels_known()) || blocks_may_ask) detect();
  }
  use_picture(graphics);
}

void TerminalDevice::use_picture(TerminalGraphics graphics) {
  shown_kind_ = graphics;
  switch (graphics) {
    case TerminalGraphics::kitty:
      picture_ = make_kitty_picture();
      // Deleting our image is part of every way of giving the terminal back.
      saved.give_back = std::string(kitty_delete_all_ours) + std::string(terminal_give_back);
      break;
    case TerminalGraphics::iterm: picture_ = make_iterm_picture(); break;
    case TerminalGraphics::sixel: picture_ = make_sixel_picture(); break;
    case TerminalGraphics::blocks: picture_ = make_block_picture(shows_direct_colour(answers_)); break;
    case TerminalGraphics::automatic:
    case TerminalGraphics::none: break;
  }
}

void TerminalDevice::detect() {
  std::string queries;
  queries += kitty_graphics_query;
  queries += version_query;
  queries += cell_size_query;
  if (!size_.pixels_known()) queries += pixel_size_query;
  if (!colour_variable_says_direct()) queries += direct_colour_query;
  // Every terminal answers this one, and after the others: its answer ends the wait.
  queries += device_attributes_query;
  screen_valid_ = false;
  if (!saved.output.write_within(queries, give_back_ms)) return;
  const RealClock::time_point now = RealClock::now();
  const RealClock::time_point deadline = now + detection_timeout();
  answers_due_until_ = now + late_answers_wait;
  while (!answers_.device_attributes && RealClock::now() < deadline && !machine().break_requested.load()) {
    read_input();
    if (answers_.device_attributes) break;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - RealClock::now()).count();
    pollfd in{STDIN_FILENO, POLLIN, 0};
    poll(&in, 1, static_cast<int>(std::clamp<long long>(left, 1, longest_wait.count())));
  }
}

void TerminalDevice::reply(std::string_view answer) {
  answers_.take(answer);
  // The device attributes come after every other answer.
  if (answers_.device_attributes) answers_due_until_ = {};
  if (answers_.pixel_width <= 0 || terminal_size(STDOUT_FILENO).pixels_known()) return;
  // The terminal tells its pixel size only when asked.
  pixel_size_told_ = true;
  if (size_.pixel_width == answers_.pixel_width && size_.pixel_height == answers_.pixel_height) return;
  size_.pixel_width = answers_.pixel_width;
  size_.pixel_height = answers_.pixel_height;
  screen_valid_ = false;
}

void TerminalDevice::finish(int) {
  if (finished_) return;
  finished_ = true;
  restore_terminal();
  // The program's last words, below what was on the terminal before.
  const std::string last_words = text_screen_utf8(machine().text, true);
  if (saved.output.opened()) {
    saved.output.write_within(last_words, give_back_ms);
    return;
  }
  std::string_view rest = last_words;
  while (!rest.empty()) {
    const ssize_t written = write(STDOUT_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::uint64_t TerminalDevice::elapsed_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(RealClock::now() - start_).count());
}

void TerminalDevice::character(std::uint8_t code) {
  if (code == key_code::ctrl_c) {
    machine().break_requested = true;
    return;
  }
  if (code == key_code::ctrl_z && input_is_terminal_) {
    // What the terminal would have made a stop had it not been raw.
    stop_requested = 1;
    return;
  }
  machine().keys.push(code);
}

void TerminalDevice::extended(std::uint8_t scan_code) { machine().keys.push_extended(scan_code); }

void TerminalDevice::suspend() {
  // The terminal as the shell wants it while we are stopped.
  if (!saved.restored) give_terminal_back();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  // Continued (or never stopped: an orphaned process is not).
  install_handler(SIGTSTP, on_stop);
  continued = 0;
  if (!saved.restored) take_terminal();
}

void TerminalDevice::take_terminal() {
  if (input_is_terminal_) make_raw(saved.settings);
  if (drawing_) send(terminal_take_over);
  size_ = terminal_size(STDOUT_FILENO);
  if (pixel_size_told_ && !size_.pixels_known()) {
    size_.pixel_width = answers_.pixel_width;
    size_.pixel_height = answers_.pixel_height;
  }
  drawn_valid_ = false;
  screen_valid_ = false;
  showing_graphics_ = false;
}

void TerminalDevice::react_to_signals() {
  if (busy_) return;
  if (stop_requested) {
    stop_requested = 0;
    suspend();
  }
  if (continued) {
    // Back from a stop we did not see coming: the shell may have reset the terminal.
    continued = 0;
    if (!saved.restored) take_terminal();
  }
  if (size_changed) {
    size_changed = 0;
    const TerminalSize before = size_;
    size_ = terminal_size(STDOUT_FILENO);
    if (pixel_size_told_ && !size_.pixels_known()) {
      // Asked again; until the answer comes, cells keep their old size.
      size_.pixel_width = before.pixel_width * size_.columns / std::max(before.columns, 1);
      size_.pixel_height = before.pixel_height * size_.rows / std::max(before.rows, 1);
      size_ = bounded(size_);
      answers_.pixel_width = 0;
      // The device attributes after it tell when no more answers come.
      answers_.device_attributes = false;
      answers_due_until_ = RealClock::now() + late_answers_wait;
      send(std::string(pixel_size_query) + std::string(device_attributes_query));
    }
    screen_valid_ = false;
  }
  if (!screen_valid_ || (!showing_graphics_ && !drawn_valid_)) draw();
}

void TerminalDevice::read_input() {
  while (input_open_ && room_for_input()) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    std::uint8_t bytes[input_chunk];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) {
      // The end of the input (or a terminal that went away).
      input_open_ = false;
      decoder_.flush(*this);
      break;
    }
    for (ssize_t i = 0; i < count; ++i) {
      std::uint8_t byte = bytes[i];
      if (!input_is_terminal_) {
        // Lines of text from a file or a pipe: each line end is an Enter.
        const bool after_return = last_was_carriage_return_;
        last_was_carriage_return_ = byte == '\r';
        if (byte == '\n' && after_return) continue;
        if (byte == '\n') byte = '\r';
      }
      decoder_.feed(byte, *this);
    }
    if (decoder_.pending()) pending_since_ = RealClock::now();
  }
  if (decoder_.pending() && RealClock::now() - pending_since_ >= input_patience()) decoder_.flush(*this);
}

void TerminalDevice::poll_input() {
  read_input();
  react_to_signals();
  Machine& m = machine();
  // Input that has ended while the program wants more is a break.
  if (!input_open_ && m.keys.empty()) m.break_requested = true;
}

void TerminalDevice::wait_for_readable(RealClock::time_point deadline) {
  RealClock::time_point now = RealClock::now();
  if (now >= deadline) return;
  auto wait = std::min<RealClock::duration>(deadline - now, longest_wait);
  if (decoder_.pending()) wait = std::min<RealClock::duration>(wait, pending_since_ + input_patience() - now);
  if (wait <= precise_tail) {
    sleep_until(now + wait, true);
    return;
  }
  if (!input_open_ || !room_for_input()) {
    sleep_until(now + wait - precise_tail, true);
    return;
  }
  const int wait_ms = static_cast<int>(std::chrono::duration_cast<milliseconds>(wait - precise_tail).count());
  if (wait_ms < 1) {
    sleep_until(now + wait - precise_tail, true);
    return;
  }
  pollfd in{STDIN_FILENO, POLLIN, 0};
  poll(&in, 1, wait_ms);
}

void TerminalDevice::wait_for_key(RealClock::time_point deadline) {
  Machine& m = machine();
  for (;;) {
    poll_input();
    if (!m.keys.empty() || m.break_requested.load() || RealClock::now() >= deadline) return;
    wait_for_readable(deadline);
  }
}

void TerminalDevice::wait_until(RealClock::time_point until, bool act_on_signals) {
  const Machine& m = machine();
  for (;;) {
    read_input();
    if (act_on_signals) react_to_signals();
    if (m.break_requested.load()) return;
    const RealClock::time_point now = RealClock::now();
    if (now >= until) return;
    if (until - now <= precise_tail) {
      sleep_until(until, true);
    } else {
      wait_for_readable(until);
    }
  }
}

void TerminalDevice::pause(std::uint32_t length_ms) {
  if (length_ms == 0) return;
  // Keys struck during a pause are kept, and Ctrl-C ends it.
  wait_until(RealClock::now() + milliseconds(length_ms), true);
}

bool TerminalDevice::breaking() {
  // The console clears the flag before it writes "^C" and ends: a break
  // once seen lasts, so that those last writes cannot wait for good either.
  if (machine().break_requested.load()) break_seen_ = true;
  return break_seen_;
}

bool TerminalDevice::keep_waiting(void* self) {
  auto* device = static_cast<TerminalDevice*>(self);
  // A terminal that takes nothing must not keep Ctrl-C from being read.
  device->read_input();
  return !device->breaking();
}

bool TerminalDevice::send(std::string_view out) {
  if (!drawing_ || out.empty()) return drawing_;
  if (saved.output.cut_off()) {
    saved.output.clear_cut_off();
    if (!saved.output.write(string_terminator, keep_waiting, this)) return false;
  }
  if (saved.output.write(out, keep_waiting, this)) return true;
  // Cut short by a break: the program is ending. Else the terminal is gone.
  if (!breaking()) drawing_ = false;
  return false;
}

void TerminalDevice::screen_changed() {
  const Machine& m = machine();
  if (!drawing_ || saved.restored || !picture_ || !m.graphics_mode) {
    draw();
    return;
  }
  busy_ = true;
  std::string out;
  if (!showing_graphics_ || !screen_valid_) switch_screen(true, out);
  PictureBox changed = pixels_.take(m.framebuffer);
  // A call that changed nothing visible costs no frame.
  if (changed.empty() && out.empty()) {
    busy_ = false;
    return;
  }
  const RealClock::time_point slot = pacer_.slot_for(RealClock::now());
  // A break ends the program: no need to keep the pace.
  if (slot > RealClock::now() && !m.break_requested.load()) wait_until(slot, false);
  if (!screen_valid_) {
    // The terminal changed size meanwhile: all of it anew.
    out.clear();
    switch_screen(true, out);
    changed = pixels_.take(m.framebuffer);
  }
  draw_graphics(out, changed);
  send(out);
  pacer_.presented(slot);
  busy_ = false;
}

void TerminalDevice::draw() {
  if (!drawing_ || saved.restored || busy_) return;
  busy_ = true;
  const Machine& m = machine();
  const bool graphics = picture_ && m.graphics_mode;
  std::string out;
  if (graphics != showing_graphics_ || !screen_valid_) switch_screen(graphics, out);
  if (graphics) {
    draw_graphics(out, pixels_.take(m.framebuffer));
  } else {
    draw_text(out);
  }
  send(out);
  busy_ = false;
}

void TerminalDevice::switch_screen(bool graphics, std::string& out) {
  if (showing_graphics_ && picture_) picture_->remove(out);
  // An answer that came after the wait for it: the better picture from now on.
  if (asked_for_picture_ && graphics_from_answers(answers_) != shown_kind_)
    use_picture(graphics_from_answers(answers_));
  out += hide_cursor;
  out += clear_screen;
  showing_graphics_ = graphics;
  screen_valid_ = true;
  drawn_valid_ = false;
  if (graphics) {
    picture_->start(size_);
    pixels_.forget();
  }
}

void TerminalDevice::draw_graphics(std::string& out, PictureBox changed) {
  if (changed.empty() && out.empty()) return;
  picture_->frame(pixels_, changed, out);
}

void TerminalDevice::draw_text(std::string& out) {
  const TextScreen& screen = machine().text;
  const std::size_t start = out.size();
  int attribute = -1;  // the terminal's colours are unknown until set
  int at_column = drawn_valid_ ? drawn_column_ : 0, at_row = drawn_valid_ ? drawn_row_ : 0;
  for (int row = 1; row <= text_rows; ++row) {
    for (int column = 1; column <= text_columns; ++column) {
      const TextCell& cell = screen.cell(column, row);
      const TextCell& before = drawn_.cell(column, row);
      if (drawn_valid_ && cell.character == before.character && cell.attribute == before.attribute) continue;
      if (out.size() == start) out += hide_cursor;
      if (at_row != row || at_column != column) {
        out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
      }
      if (cell.attribute != attribute) {
        attribute = cell.attribute;
        out += "\x1b[0;" + std::to_string(ansi_foreground[attribute & 0x0F]) + ';' +
               std::to_string(ansi_foreground[attribute >> 4] + ansi_background_offset) + 'm';
      }
      append_utf8(out, cell.character == 0 ? U' ' : cp437_to_unicode[cell.character]);
      at_row = row;
      // Without line wrap the cursor stays in the last column.
      at_column = column < text_columns ? column + 1 : 0;
    }
  }
  const bool cursor_moved = !drawn_valid_ || screen.column != drawn_column_ || screen.row != drawn_row_;
  if (out.size() == start && !cursor_moved) return;
  if (out.size() == start) out += hide_cursor;
  const bool cursor_on_screen =
      screen.column >= 1 && screen.column <= text_columns && screen.row >= 1 && screen.row <= text_rows;
  if (cursor_on_screen) {
    out += "\x1b[" + std::to_string(screen.row) + ';' + std::to_string(screen.column) + 'H';
    out += show_cursor;
  }
  drawn_ = screen;
  drawn_valid_ = true;
  drawn_column_ = screen.column;
  drawn_row_ = screen.row;
}

}  // namespace

std::unique_ptr<Device> open_terminal_device(std::string* why_not) {
  auto device = std::make_unique<TerminalDevice>();
  if (!device->open(why_not)) return nullptr;
  return device;
}

}  // namespace platform
