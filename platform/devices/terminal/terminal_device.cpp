// The terminal device: the text screen drawn in the terminal with ANSI
// sequences, the graphics screen as kitty graphics, iTerm2 images, sixel
// images or half-blocks, keys read raw from standard input. Without a
// terminal on standard input its bytes are the keys, and its end is a break.
// With `lines` nothing is drawn: the texts that appear are printed as lines.
#include "devices/terminal/terminal_device.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "devices/realtime_core.h"
#include "devices/screen_changes.h"
#include "devices/terminal/terminal_detection.h"
#include "devices/terminal/terminal_graphics_setting.h"
#include "devices/terminal/terminal_keys.h"
#include "devices/terminal/terminal_layout.h"
#include "devices/terminal/terminal_output.h"
#include "devices/terminal/terminal_picture.h"
#include "devices/terminal/terminal_sequences.h"
#include "machine/cp437.h"
#include "machine/machine.h"
#include "machine/printable_text.h"
#include "rendering/text_screen_dump.h"
#include "text_mirror/plain_lines.h"
#include "text_mirror/text_mirror.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

// How long the terminal may take to make room for the last words of a
// program that ends (or stops): then they are dropped, and it ends anyway.
// All the writes of one giving back share this time.
constexpr int give_back_ms = 500;
// All the writes of the program's end together, on a terminal that takes
// nothing: with the break noticed in a write's slice and the exit handlers,
// the program is gone well within a second of the signal.
constexpr int end_writes_ms = 600;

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

// Each wakes the program's wait, which then acts on it.
void on_window_change(int) {
  size_changed = 1;
  wake_blocked_waits();
}
void on_continue(int) {
  continued = 1;
  wake_blocked_waits();
}
void on_stop(int) {
  stop_requested = 1;
  wake_blocked_waits();
}

// The terminal as it was found, for every way out of the process.
struct SavedTerminal {
  bool raw_input = false;
  bool drawing = false;
  bool restored = true;
  termios settings{};
  TerminalOutput output;
  // What gives the terminal back, the pictures' leftovers included.
  std::string give_back;
  // When the time for giving the terminal back runs out (monotonic ms), from
  // its first write; 0 before that.
  long long give_back_until = 0;
};
SavedTerminal saved;

long long monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// What is left of the time for giving the terminal back. Async-signal-safe.
int give_back_time_left() {
  const long long now = monotonic_ms();
  if (saved.give_back_until == 0) saved.give_back_until = now + give_back_ms;
  return static_cast<int>(std::max(0LL, saved.give_back_until - now));
}

// Only async-signal-safe calls: this may run from a fatal signal's handler.
void give_terminal_back() {
  if (saved.drawing) {
    if (saved.output.cut_off()) saved.output.write_within(string_terminator, give_back_time_left());
    saved.output.clear_cut_off();
    saved.output.write_within(saved.give_back, give_back_time_left());
  }
  // A break signal ends a wait for the output to drain (EINTR): the
  // settings are then put back without it.
  if (saved.raw_input && tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved.settings) != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved.settings);
  }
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

// Standard output that is no terminal (a pipe, a file) takes what comes.
void write_to_standard_output(std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t written = write(STDOUT_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void install_handler(int number, void (*handler)(int)) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = handler;
  sigaction(number, &action, nullptr);
}

class TerminalDevice final : public RealtimeCore, private TerminalKeySink, private TextMirrorListener {
 public:
  TerminalDevice() : RealtimeCore(machine(), timing_observer(), end_by_device) {}
  ~TerminalDevice() override { restore_terminal(); }

  bool open(std::string* why_not);

  std::string_view name() const override { return "terminal"; }
  DeviceAbilities abilities() override { return {.graphics = picture_ != nullptr || lines_}; }
  int finish(int exit_code) override;

 private:
  // The port's part of the real-time core.
  void take_input() override { read_input(); }
  void wait_for_events(RealClock::time_point until) override;
  RealClock::time_point tend(RealClock::time_point now, const WaitFor& what) override;
  bool frame_needed() override;
  void draw_frame(bool paced) override;
  void play_tone(int) override {}  // no speaker here

  void character(std::uint8_t code) override;
  void extended(std::uint8_t scan_code) override;
  void reply(std::string_view answer) override;
  // `lines`: what appeared since the program last waited, as plain lines.
  void texts_settled(const SettledTexts& texts) override;

  // Which picture to show, asking the terminal when told to.
  void choose_picture(TerminalGraphics graphics);
  void use_picture(TerminalGraphics graphics);
  void detect();
  // Inside tmux: whether it passes the kitty query on, and what it is.
  void ask_through_tmux();
  // Sends `queries` and reads the answers until `answered` holds or the
  // time for them is up.
  void ask(std::string_view queries, bool TerminalAnswers::*answered);
  // The text area's pixels as the terminal told them when asked: its own
  // answer, or (asked through tmux) the size of the outer terminal's cells
  // times the pane's cells; false when untold.
  bool told_pixels(TerminalSize& size) const;
  // Inside tmux the pane's pixel size is tmux's guess where its own
  // terminal does not tell it; the outer terminal's cell size is the truth.
  bool outer_cells_told() const { return asked_through_tmux_ && answers_.cell_width > 0; }
  bool pixels_to_tell(const TerminalSize& size) const {
    return pixel_size_told_ && (!size.pixels_known() || outer_cells_told());
  }
  // True while the terminal has been asked and may still answer.
  bool answers_due() const { return RealClock::now() < answers_due_until_; }
  std::chrono::milliseconds input_patience() const { return decoder_.patience(answers_due()); }
  void take_terminal();

  // Reads what has arrived, without blocking and without drawing.
  void read_input();
  // Acts on resizes, stops and continues, and draws what they need.
  void react_to_signals();
  void suspend();

  // Brings the terminal to what the machine shows.
  void draw();
  // Clears the terminal for the text or the graphics screen.
  void switch_screen(bool graphics, std::string& out);
  void draw_text(std::string& out);
  void draw_graphics(std::string& out, PictureBox changed);
  bool send(std::string_view out);
  bool breaking() const;
  static bool keep_waiting(void* self);

  bool input_is_terminal_ = false;
  bool input_open_ = true;
  bool last_was_carriage_return_ = false;
  TerminalKeyDecoder decoder_;
  RealClock::time_point pending_since_;

  bool drawing_ = false;
  bool busy_ = false;  // drawing: signals wait until it is done
  TerminalSize size_;
  TerminalAnswers answers_;
  bool pixel_size_told_ = false;  // the terminal answered the pixel size query
  RealClock::time_point answers_due_until_{};
  // Chosen by asking: an answer that comes after the wait may still bring a
  // better picture, taken when the picture starts anew.
  bool asked_for_picture_ = false;
  // The terminal was asked through tmux's passthrough; pictures go so.
  bool asked_through_tmux_ = false;
  bool through_tmux_ = false;
  TerminalGraphics shown_kind_ = TerminalGraphics::none;

  // The text screen as the terminal shows it, the cursor where it was left.
  TextLook drawn_;

  // The graphics screen.
  std::unique_ptr<TerminalPicture> picture_;
  ShownPixels pixels_;
  // The frame found by frame_needed(), sent by draw_frame().
  std::string frame_out_;
  PictureBox frame_changed_;
  bool showing_graphics_ = false;
  bool screen_valid_ = false;  // false: cleared and drawn anew at the next draw
  bool finished_ = false;

  // `lines`: no picture, no screen of our own, no sequences; the last line
  // printed, so that none is printed twice in a row.
  bool lines_ = false;
  std::string last_line_;
};

bool TerminalDevice::open(std::string* why_not) {
  const std::optional<TerminalGraphics> graphics = chosen_terminal_graphics();
  if (!graphics) {
    if (why_not) {
      const char* value = std::getenv(terminal_graphics_variable);
      *why_not = std::string(terminal_graphics_variable) + "=" + printable_text(value ? value : "") +
                 " is not a way of showing graphics; accepted: " + accepted_terminal_graphics_names();
    }
    return false;
  }
  if (!start_clock(why_not)) return false;
  input_is_terminal_ = isatty(STDIN_FILENO) == 1;
  lines_ = *graphics == TerminalGraphics::lines;
  // Lines go to a terminal, a pipe or a file alike; nothing is drawn.
  if (lines_) saved.output.open(STDOUT_FILENO);
  drawing_ = !lines_ && saved.output.open(STDOUT_FILENO);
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
  if (lines_) text_mirror().listen(this);
  draw();
  return true;
}

void TerminalDevice::choose_picture(TerminalGraphics graphics) {
  if (graphics == TerminalGraphics::automatic) {
    // The Linux console shows neither protocol; a terminal that cannot
    // answer (input from elsewhere) is not asked. Inside tmux or screen,
    // which swallow both, only what they answer themselves is asked first.
    if (is_linux_console() || !input_is_terminal_) {
      graphics = TerminalGraphics::blocks;
    } else {
      if (inside_multiplexer()) {
        ask(std::string(version_query) + std::string(device_attributes_query), &TerminalAnswers::device_attributes);
      } else {
        detect();
      }
      // tmux, whether its environment says so or its answer alone.
      if (tmux_may_pass_pictures(answers_)) ask_through_tmux();
      asked_for_picture_ = true;
      graphics = graphics_from_answers(answers_);
    }
  } else if (graphics == TerminalGraphics::kitty && input_is_terminal_ && inside_tmux()) {
    // Told to show kitty images inside tmux: through its passthrough.
    ask_through_tmux();
    through_tmux_ = true;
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
      through_tmux_ = through_tmux_ || answers_.tmux;
      picture_ = make_kitty_picture(through_tmux_);
      // Deleting our image is part of every way of giving the terminal back.
      saved.give_back = kitty_delete_ours(through_tmux_) + std::string(terminal_give_back);
      break;
    case TerminalGraphics::iterm: picture_ = make_iterm_picture(); break;
    case TerminalGraphics::sixel: picture_ = make_sixel_picture(); break;
    case TerminalGraphics::blocks: picture_ = make_block_picture(shows_direct_colour(answers_)); break;
    case TerminalGraphics::automatic:
    case TerminalGraphics::lines:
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
  ask(queries, &TerminalAnswers::device_attributes);
}

void TerminalDevice::ask_through_tmux() {
  // tmux answers its own queries at once; the outer terminal's come after
  // them, and only where passthrough is allowed.
  asked_through_tmux_ = true;
  answers_.status_report = false;
  ask(queries_through_tmux(true), &TerminalAnswers::status_report);
}

void TerminalDevice::ask(std::string_view queries, bool TerminalAnswers::*answered) {
  screen_valid_ = false;
  if (!saved.output.write_within(queries, give_back_ms)) return;
  const RealClock::time_point now = RealClock::now();
  const RealClock::time_point deadline = now + detection_timeout();
  answers_due_until_ = now + late_answers_wait;
  while (!(answers_.*answered) && RealClock::now() < deadline && !machine().break_requested.load()) {
    read_input();
    if (answers_.*answered) break;
    wait_readable(STDIN_FILENO, deadline);
  }
}

bool TerminalDevice::told_pixels(TerminalSize& size) const {
  if (answers_.pixel_width > 0 && !outer_cells_told()) {
    size.pixel_width = answers_.pixel_width;
    size.pixel_height = answers_.pixel_height;
  } else if (outer_cells_told()) {
    size.pixel_width = answers_.cell_width * size.columns;
    size.pixel_height = answers_.cell_height * size.rows;
  } else {
    return false;
  }
  size = bounded(size);
  return true;
}

void TerminalDevice::reply(std::string_view answer) {
  answers_.take(answer);
  // The device attributes come after every other answer; through tmux, the
  // outer terminal's status report.
  if (asked_through_tmux_ ? answers_.status_report : answers_.device_attributes) answers_due_until_ = {};
  TerminalSize told = size_;
  if (!told_pixels(told) || (terminal_size(STDOUT_FILENO).pixels_known() && !outer_cells_told())) return;
  // The terminal tells its pixel size only when asked.
  pixel_size_told_ = true;
  if (told == size_) return;
  size_ = told;
  screen_valid_ = false;
}

int TerminalDevice::finish(int exit_code) {
  if (finished_) return exit_code;
  finished_ = true;
  saved.output.limit_waits(end_writes_ms);
  restore_terminal();
  // Its last words are already printed, line by line.
  if (lines_) return exit_code;
  // The program's last words, below what was on the terminal before.
  const std::string last_words = text_screen_utf8(machine().text, true);
  if (saved.output.opened()) {
    saved.output.write_within(last_words, give_back_time_left());
    return exit_code;
  }
  write_to_standard_output(last_words);
  return exit_code;
}

void TerminalDevice::character(std::uint8_t code) {
  if (code == key_code::ctrl_c) {
    raise_break();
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
  // A stop's giving back has its own time; so has the end's.
  saved.give_back_until = 0;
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
  if (pixels_to_tell(size_)) told_pixels(size_);
  drawn_.forget();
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
    if (pixels_to_tell(size_) && outer_cells_told()) {
      // Cells keep their size when the terminal's count of them changes.
      told_pixels(size_);
    } else if (pixel_size_told_ && !size_.pixels_known()) {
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
  if (!screen_valid_ || (!showing_graphics_ && !drawn_.seen_any())) draw();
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
    if (decoder_.pending()) pending_since_ = now();
  }
  if (decoder_.pending() && now() - pending_since_ >= input_patience()) decoder_.flush(*this);
}

RealClock::time_point TerminalDevice::tend(RealClock::time_point, const WaitFor& what) {
  // Resizes and stops redraw, which a frame waiting for its slot must not
  // see (it is in the middle of drawing that frame).
  if (what.program_waits) react_to_signals();
  // Input that has ended while the program wants more is a break.
  if (what.key && !input_open_ && machine().keys.empty()) raise_break();
  // An Esc alone is the Esc key once nothing follows it for a while.
  return decoder_.pending() ? pending_since_ + input_patience() : RealClock::time_point::max();
}

void TerminalDevice::wait_for_events(RealClock::time_point until) {
  // Input that would not fit the key queue stays unread, and is not waited for.
  wait_readable(input_open_ && room_for_input() ? STDIN_FILENO : -1, until);
}

bool TerminalDevice::breaking() const {
  // The console clears the flag before it writes "^C" and ends: the core
  // keeps that the program is ending, so that those last writes cannot wait
  // for good either.
  return ending_by_break() || machine().break_requested.load();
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

void TerminalDevice::texts_settled(const SettledTexts& texts) {
  std::string out;
  append_plain_lines(texts, last_line_, out);
  if (out.empty()) return;
  if (saved.output.opened()) {
    saved.output.write(out, keep_waiting, this);
    return;
  }
  write_to_standard_output(out);
}

bool TerminalDevice::frame_needed() {
  const Machine& m = machine();
  if (!drawing_ || saved.restored || !picture_ || !m.graphics_mode) {
    // Text is drawn at once.
    draw();
    return false;
  }
  busy_ = true;
  frame_out_.clear();
  if (!showing_graphics_ || !screen_valid_) switch_screen(true, frame_out_);
  frame_changed_ = pixels_.take(m.framebuffer);
  // A call that changed nothing visible costs no frame.
  if (frame_changed_.empty() && frame_out_.empty()) {
    busy_ = false;
    return false;
  }
  return true;
}

void TerminalDevice::draw_frame(bool) {
  if (!screen_valid_) {
    // The terminal changed size meanwhile: all of it anew.
    frame_out_.clear();
    switch_screen(true, frame_out_);
    frame_changed_ = pixels_.take(machine().framebuffer);
  }
  draw_graphics(frame_out_, frame_changed_);
  send(frame_out_);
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
  drawn_.forget();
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
  TextChanges changes;
  drawn_.find(screen, changes);
  if (!changes.any && !changes.cursor_moved) {
    drawn_.looked(screen);  // rows written again alike are not compared again
    return;
  }
  out += hide_cursor;
  int attribute = -1;  // the terminal's colours are unknown until set
  // Where the terminal's cursor was left.
  int at_column = drawn_.seen_any() ? drawn_.shown().column : 0, at_row = drawn_.seen_any() ? drawn_.shown().row : 0;
  for (int row = 1; changes.any && row <= text_rows; ++row) {
    for (int column = 1; changes.row[row - 1] && column <= text_columns; ++column) {
      if (!changes.cell[row - 1][column - 1]) continue;
      const TextCell& cell = screen.cell(column, row);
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
  if (screen.cursor_on_screen()) {
    out += "\x1b[" + std::to_string(screen.row) + ';' + std::to_string(screen.column) + 'H';
    out += show_cursor;
  }
  drawn_.looked(screen);
}

}  // namespace

std::unique_ptr<Device> open_terminal_device(std::string* why_not) {
  auto device = std::make_unique<TerminalDevice>();
  if (!device->open(why_not)) return nullptr;
  return device;
}

}  // namespace platform
