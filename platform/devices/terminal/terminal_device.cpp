// The terminal device: the text screen drawn in the terminal with ANSI
// sequences, keys read raw from standard input. Without a terminal on
// standard input its bytes are the keys, and its end is a break.
#include "devices/terminal/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "devices/frame_pacer.h"
#include "devices/terminal/terminal_keys.h"
#include "devices/terminal/terminal_sequences.h"
#include "machine/cp437.h"
#include "machine/machine.h"
#include "recording/text_screen_dump.h"

namespace platform {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// An Esc with nothing after it for this long is the Esc key itself.
constexpr auto escape_timeout = milliseconds(40);
// No wait lasts longer, so a break set by a signal handler is seen soon.
constexpr auto longest_wait = milliseconds(50);
// A polling program sleeps this long when no key comes: a frame's time, so a
// polling loop that draws still reaches the frame rate.
constexpr auto idle_wait = milliseconds(16);
// The end of a pause is slept precisely: poll() counts whole milliseconds.
constexpr auto precise_tail = microseconds(1500);

// Bytes read from the input at a time; each gives at most two key codes.
constexpr std::size_t input_chunk = 512;

// Without line wrap a narrow terminal cuts the rows off instead of mixing them.
constexpr std::string_view enter_sequence = terminal_take_over;
constexpr std::string_view leave_sequence = terminal_give_back;

// PC colours 0-15 as ANSI foreground colours; backgrounds are 10 more.
constexpr int ansi_foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

// Input that would not fit the key queue stays unread until there is room.
bool room_for_input() { return KeyQueue::capacity - machine().keys.size() >= 2 * input_chunk; }

volatile sig_atomic_t size_changed = 0;
volatile sig_atomic_t continued = 0;

void on_window_change(int) { size_changed = 1; }
void on_continue(int) { continued = 1; }

// The terminal as it was found, for every way out of the process.
struct SavedTerminal {
  bool raw_input = false;
  bool drawing = false;
  bool restored = true;
  termios settings{};
};
SavedTerminal saved;

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written > 0) {
      data.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

// Only async-signal-safe calls: this may run from a fatal signal's handler.
void restore_terminal() {
  if (saved.restored) return;
  saved.restored = true;
  if (saved.drawing) write_all(STDOUT_FILENO, leave_sequence);
  if (saved.raw_input) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved.settings);
}

void make_raw(const termios& original) {
  termios raw = original;
  // Every key as it is struck: no echo, no line editing, no signals from
  // Ctrl-C or Ctrl-Z (Ctrl-C arrives as byte 3 and is the break), no
  // translation of Enter or flow control.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

class TerminalDevice final : public Device, private TerminalKeySink {
 public:
  ~TerminalDevice() override { restore_terminal(); }

  bool open(std::string* why_not);

  std::string_view name() const override { return "terminal"; }
  DeviceAbilities abilities() override { return {}; }
  void screen_changed() override { draw(); }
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

  // Reads what has arrived, without blocking.
  void read_input();
  // Sleeps until input arrives or `deadline`, at most `longest_wait`.
  void wait_for_readable(RealClock::time_point deadline);
  void wait_for_key(RealClock::time_point deadline);
  void react_to_signals();
  void draw();

  RealClock::time_point start_;
  bool input_is_terminal_ = false;
  bool input_open_ = true;
  bool last_was_carriage_return_ = false;
  TerminalKeyDecoder decoder_;
  RealClock::time_point pending_since_;

  bool drawing_ = false;
  bool drawn_valid_ = false;
  TextScreen drawn_;
  int drawn_column_ = 0, drawn_row_ = 0;  // where the terminal's cursor was left
  bool finished_ = false;
};

bool TerminalDevice::open(std::string* why_not) {
  start_ = RealClock::now();
  input_is_terminal_ = isatty(STDIN_FILENO) == 1;
  drawing_ = isatty(STDOUT_FILENO) == 1;
  if (input_is_terminal_ && tcgetattr(STDIN_FILENO, &saved.settings) != 0) {
    if (why_not) *why_not = "the terminal's settings cannot be read";
    return false;
  }
  saved.raw_input = input_is_terminal_;
  saved.drawing = drawing_;
  saved.restored = false;
  std::atexit(restore_terminal);
  if (input_is_terminal_) make_raw(saved.settings);

  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = on_window_change;
  sigaction(SIGWINCH, &action, nullptr);
  action.sa_handler = on_continue;
  sigaction(SIGCONT, &action, nullptr);

  tighten_timer_slack();
  if (drawing_ && !write_all(STDOUT_FILENO, enter_sequence)) drawing_ = false;
  draw();
  return true;
}

void TerminalDevice::finish(int) {
  if (finished_) return;
  finished_ = true;
  restore_terminal();
  // The program's last words, below what was on the terminal before.
  write_all(STDOUT_FILENO, text_screen_utf8(machine().text, true));
}

std::uint64_t TerminalDevice::elapsed_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(RealClock::now() - start_).count());
}

void TerminalDevice::character(std::uint8_t code) {
  if (code == key_code::ctrl_c) {
    machine().break_requested = true;
    return;
  }
  machine().keys.push(code);
}

void TerminalDevice::extended(std::uint8_t scan_code) { machine().keys.push_extended(scan_code); }

void TerminalDevice::react_to_signals() {
  if (continued) {
    // Back from being stopped: the shell may have reset the terminal.
    continued = 0;
    if (input_is_terminal_ && !saved.restored) make_raw(saved.settings);
    if (drawing_ && !saved.restored) write_all(STDOUT_FILENO, enter_sequence);
    drawn_valid_ = false;
  }
  if (size_changed) {
    size_changed = 0;
    if (drawing_ && !saved.restored) write_all(STDOUT_FILENO, "\x1b[2J");
    drawn_valid_ = false;
  }
  if (!drawn_valid_) draw();
}

void TerminalDevice::read_input() {
  react_to_signals();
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
  if (decoder_.pending() && RealClock::now() - pending_since_ >= escape_timeout) decoder_.flush(*this);
}

void TerminalDevice::poll_input() {
  read_input();
  Machine& m = machine();
  // Input that has ended while the program wants more is a break.
  if (!input_open_ && m.keys.empty()) m.break_requested = true;
}

void TerminalDevice::wait_for_readable(RealClock::time_point deadline) {
  RealClock::time_point now = RealClock::now();
  if (now >= deadline) return;
  auto wait = std::min<RealClock::duration>(deadline - now, longest_wait);
  if (decoder_.pending()) wait = std::min<RealClock::duration>(wait, pending_since_ + escape_timeout - now);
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

void TerminalDevice::pause(std::uint32_t length_ms) {
  if (length_ms == 0) return;
  const RealClock::time_point deadline = RealClock::now() + milliseconds(length_ms);
  Machine& m = machine();
  for (;;) {
    // Keys struck during a pause are kept, and Ctrl-C ends it.
    read_input();
    if (m.break_requested.load()) return;
    const RealClock::time_point now = RealClock::now();
    if (now >= deadline) return;
    if (deadline - now <= precise_tail) {
      sleep_until(deadline, true);
    } else {
      wait_for_readable(deadline);
    }
  }
}

void TerminalDevice::draw() {
  if (!drawing_ || saved.restored) return;
  const TextScreen& screen = machine().text;
  std::string out;
  int attribute = -1;  // the terminal's colours are unknown until set
  int at_column = drawn_valid_ ? drawn_column_ : 0, at_row = drawn_valid_ ? drawn_row_ : 0;
  for (int row = 1; row <= text_rows; ++row) {
    for (int column = 1; column <= text_columns; ++column) {
      const TextCell& cell = screen.cell(column, row);
      const TextCell& before = drawn_.cell(column, row);
      if (drawn_valid_ && cell.character == before.character && cell.attribute == before.attribute) continue;
      if (out.empty()) out = "\x1b[?25l";
      if (at_row != row || at_column != column) {
        out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
      }
      if (cell.attribute != attribute) {
        attribute = cell.attribute;
        out += "\x1b[0;" + std::to_string(ansi_foreground[attribute & 0x0F]) + ';' +
               std::to_string(ansi_foreground[attribute >> 4] + 10) + 'm';
      }
      append_utf8(out, cell.character == 0 ? U' ' : cp437_to_unicode[cell.character]);
      at_row = row;
      // Without line wrap the cursor stays in the last column.
      at_column = column < text_columns ? column + 1 : 0;
    }
  }
  const bool cursor_moved = !drawn_valid_ || screen.column != drawn_column_ || screen.row != drawn_row_;
  if (out.empty() && !cursor_moved) return;
  if (out.empty()) out = "\x1b[?25l";
  const bool cursor_on_screen =
      screen.column >= 1 && screen.column <= text_columns && screen.row >= 1 && screen.row <= text_rows;
  if (cursor_on_screen) {
    out += "\x1b[" + std::to_string(screen.row) + ';' + std::to_string(screen.column) + "H\x1b[?25h";
  }
  if (!write_all(STDOUT_FILENO, out)) {
    drawing_ = false;
    return;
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
