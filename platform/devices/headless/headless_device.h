#pragma once
// The headless device: nothing is shown and nothing waits in real time. Keys
// come from a script on a virtual timeline; what the program did is recorded
// into a directory (calls, tones, snaps, the final screens and state).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "recording/call_trace.h"
#include "devices/device.h"
#include "devices/headless/headless_script.h"
#include "recording/png_image.h"

namespace platform {

// Past this much virtual time with no keystroke left, the program is ended.
constexpr std::uint64_t headless_time_limit_ms = 600000;

class HeadlessDevice final : public Device, public CallRecorder {
 public:
  // An empty `record_dir` records nothing.
  HeadlessDevice(Script script, std::filesystem::path record_dir);
  ~HeadlessDevice() override;
  // Creates the record directory and opens the logs; false with the reason.
  bool open_records(std::string* why_not);

  std::string_view name() const override { return "headless"; }
  bool graphics_available() const override { return true; }
  void screen_changed() override;
  void poll_input() override;
  void wait_for_input() override;
  void idle() override;
  void pause(std::uint32_t milliseconds) override;
  std::uint64_t elapsed_ms() override { return now_ms_; }
  ClockTime wall_clock() override;
  void set_tone(int frequency) override;
  void finish(int exit_code) override;

  void record(std::string_view line) override;

  bool script_over() const { return next_key_ == script_.keys.size(); }
  // No scripted event can come by itself any more: the script is over, or
  // its next event is a break that waits for keys the program does not read.
  bool nothing_more_to_come() const;

 private:
  // Moves every scripted key that is due into the key queue, up to a break,
  // which is raised instead.
  void deliver_due_keys();
  // Takes every snap whose time has come and whose keys have all been read.
  void take_due_snaps();
  void take_snap(const ScriptSnap& snap);
  // The program needs a key that is not waiting: virtual time jumps to the
  // next scripted keystroke, or the program ends when there is none.
  void jump_to_next_key();
  void write_file(const std::string& name, const std::string& content);
  void write_picture(const std::string& name, const RgbImage& image);

  Script script_;
  std::filesystem::path record_dir_;
  std::FILE* calls_ = nullptr;
  std::FILE* tones_ = nullptr;
  std::uint64_t now_ms_ = 0;
  std::size_t next_key_ = 0;
  std::size_t next_snap_ = 0;
  bool graphics_on_ = false;
  bool graphics_seen_ = false;
  RgbImage last_graphics_;  // the picture as graphics mode was left
  bool finished_ = false;
};

}  // namespace platform
