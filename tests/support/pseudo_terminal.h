#pragma once
// A pseudo-terminal for a program under test: the program gets the terminal
// side as its standard streams, the test types into the other side and
// collects everything the program shows there.
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

namespace klopf_test {

class PseudoTerminal {
 public:
  // `columns` by `rows`, in the settings a fresh terminal has (line editing
  // and echo on).
  explicit PseudoTerminal(int columns = 80, int rows = 25);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool opened() const { return controller_ >= 0 && terminal_ >= 0; }
  // The side to hand to the program.
  int terminal_fd() const { return terminal_; }

  void type(std::string_view bytes);
  // Collects what the program writes until `done` holds or `seconds` have
  // passed; true when `done` held.
  bool collect_until(const std::function<bool()>& done, int seconds);
  bool collect_until_shown(std::string_view text, int seconds);
  // Everything the program has written so far.
  const std::string& transcript() const { return transcript_; }
  // The terminal's settings as they are now (the program's changes included).
  termios settings() const;
  // Gives the terminal a new size; the program on it is told (SIGWINCH).
  void resize(int columns, int rows);

 private:
  void collect_for(int milliseconds);

  int controller_ = -1;
  int terminal_ = -1;
  std::string transcript_;
};

}  // namespace klopf_test
