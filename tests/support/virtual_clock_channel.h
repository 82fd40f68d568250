#pragma once
// The test's end of a program's virtual clock (KLOPF_VIRTUAL_CLOCK): the
// test lets the clock move and reads where the program waits, so that keys
// typed into a window or a terminal come at exact times of the program's
// clock and no test waits real seconds for the program's pauses.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace klopf_test {

class VirtualClockChannel {
 public:
  // How the test waits until `done` (reading a terminal's output meanwhile,
  // say); false when `seconds` passed first.
  using Waiter = std::function<bool(const std::function<bool()>& done, int seconds)>;
  // Real seconds a program on the virtual clock gets for what it does
  // between two waits: generous, a loaded machine only makes it slower.
  static constexpr int answer_seconds = 60;

  VirtualClockChannel();
  ~VirtualClockChannel();
  VirtualClockChannel(const VirtualClockChannel&) = delete;
  VirtualClockChannel& operator=(const VirtualClockChannel&) = delete;

  // The setting for the program, and the descriptor it must inherit.
  std::pair<std::string, std::string> setting() const;
  int program_end() const { return program_end_; }
  // The program has started: its end is the program's alone from now on,
  // so that the channel closes when the program ends.
  void program_started();
  void wait_with(Waiter waiter) { waiter_ = std::move(waiter); }

  // Lets the clock move `ms` further; true once the program waits at the
  // new time.
  bool advance(std::uint64_t ms);
  // Lets the clock move to `ms` after the start (never back).
  bool advance_to(std::uint64_t ms) { return advance(ms > allowed_ms_ ? ms - allowed_ms_ : 0); }
  // True once the program has taken `keys` keys in all and waits again.
  bool wait_for_keys(std::uint64_t keys);
  // A line as it stands (the tests of bad lines).
  void send(std::string_view bytes) const;
  // Closes the test's end, as a test that went away would.
  void hang_up();

  // As the program last said.
  std::uint64_t time_ms() const { return time_ms_; }
  std::uint64_t keys() const { return keys_; }
  bool program_ended() const { return ended_; }
  // What went wrong in the last wait, for a test's message.
  std::string trouble() const;

 private:
  // Reads what the program said, without blocking.
  void take_answers();
  bool wait_until(const std::function<bool()>& condition);

  int test_end_ = -1, program_end_ = -1;
  Waiter waiter_;
  std::string pending_;
  std::uint64_t allowed_ms_ = 0;
  std::uint64_t time_ms_ = 0, keys_ = 0;
  bool told_ = false;
  bool ended_ = false;
  std::string bad_answer_;
};

}  // namespace klopf_test
