#include "devices/headless/headless_device.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "devices/headless/headless_script.h"
#include "devices/headless/script_file.h"
#include "machine/machine.h"
#include "machine/printable_text.h"
#include "recording/call_trace.h"
#include "recording/png_image.h"
#include "recording/record_file.h"
#include "rendering/screen_render.h"
#include "rendering/text_screen_dump.h"
#include "text_mirror/text_mirror.h"

namespace platform {
namespace {

constexpr std::uint64_t ms_per_day = 24ull * 60 * 60 * 1000;
constexpr std::uint64_t noon_ms = 12ull * 60 * 60 * 1000;

std::uint64_t ms_of_day(const ClockTime& t) {
  return ((t.hour * 60ull + t.minute) * 60ull + t.second) * 1000ull + t.hundredths * 10ull;
}

// The script can give the program nothing more: the console ends it.
constexpr int script_over_exit_code = 3;

// Past this much virtual time with no keystroke left, the program is ended.
constexpr std::uint64_t headless_time_limit_ms = 600000;

class HeadlessDevice final : public Device, public CallRecorder, public TextMirrorListener {
 public:
  // An empty `record_dir` records nothing.
  HeadlessDevice(Script script, std::filesystem::path record_dir);
  ~HeadlessDevice() override;
  // Creates the record directory and opens the logs; false with the reason.
  bool open_records(std::string* why_not);

  std::string_view name() const override { return "headless"; }
  DeviceAbilities abilities() override { return {true, record_dir_.empty() ? nullptr : this}; }
  void screen_changed() override;
  void poll_input() override;
  void wait_for_input() override;
  void idle() override;
  void pause(std::uint32_t milliseconds) override;
  std::uint64_t elapsed_ms() override { return now_ms_; }
  ClockTime wall_clock() override;
  void set_tone(int frequency) override;
  int finish(int exit_code) override;

  void record(std::string_view line) override;
  void text_changed(MirrorChange change, const MirrorText& text) override;

  bool script_over() const { return next_key_ == script_.keys.size(); }

 private:
  // Moves every scripted key that is due into the key queue, in order, as
  // far as it has room, up to a break, which is raised instead (and drops
  // them, as a user's break does).
  void deliver_due_keys();
  void raise_scripted_break();
  // Codes of keys struck by now that wait for room in the queue.
  std::uint64_t codes_waiting_for_room() const;
  // The time of the scripted break still to come, if there is one.
  bool break_ahead(std::uint64_t& time_ms) const;
  // Takes every snap whose time has come and whose keys have all been read.
  void take_due_snaps();
  void take_snap(const ScriptSnap& snap);
  // The program needs a key that is not waiting: virtual time jumps to the
  // next scripted keystroke, or the program ends when there is none.
  void jump_to_next_key();
  void write_file(const std::string& name, std::string_view content);
  void write_picture(const std::string& name, const RgbImage& image);
  // A log line; a log that failed is reported once and written no more.
  void write_log(RecordFile& log, std::string_view line);
  void report_lost(const std::string& failure);

  Script script_;
  std::filesystem::path record_dir_;
  RecordFile calls_;
  RecordFile tones_;
  RecordFile texts_;
  std::string text_line_;  // kept: a scrolling text writes a line or two a frame
  bool record_lost_ = false;
  std::uint64_t now_ms_ = 0;
  std::size_t next_key_ = 0;
  std::size_t first_break_ = 0;  // index of the script's first break, or its key count
  std::size_t next_snap_ = 0;
  // The last snap's files, kept while the screen has not changed since, so
  // that snaps of one screen cost a file write each.
  std::uint64_t screen_version_ = 0;
  std::uint64_t snapped_version_ = 0;
  bool snapped_any_ = false;
  std::string snapped_png_;
  std::string snapped_text_;
  bool graphics_on_ = false;
  bool graphics_seen_ = false;
  RgbImage last_graphics_;  // the picture as graphics mode was left
  bool finished_ = false;
};

HeadlessDevice::HeadlessDevice(Script script, std::filesystem::path record_dir)
    : script_(std::move(script)), record_dir_(std::move(record_dir)) {
  first_break_ = script_.keys.size();
  for (std::size_t i = 0; i < script_.keys.size(); ++i) {
    if (script_.keys[i].kind == ScriptKey::Kind::break_key) {
      first_break_ = i;
      break;
    }
  }
}

HeadlessDevice::~HeadlessDevice() = default;

bool HeadlessDevice::open_records(std::string* why_not) {
  if (record_dir_.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(record_dir_, error);
  auto refuse = [&](const std::string& why) {
    if (why_not) *why_not = "KLOPF_RECORD=" + printable_text(record_dir_.string()) + ": " + why;
    return false;
  };
  if (error) return refuse("cannot create the directory: " + error.message());
  if (!calls_.create(record_dir_ / "calls.log")) return refuse("cannot write there: " + calls_.reason());
  if (!tones_.create(record_dir_ / "tones.log")) return refuse("cannot write there: " + tones_.reason());
  if (!texts_.create(record_dir_ / "texts.log")) return refuse("cannot write there: " + texts_.reason());
  text_mirror().listen(this);
  // What an earlier run left would pass for this run's record.
  for (const char* stale : {"screen.txt", "final.json", "graphics.png"}) {
    std::filesystem::remove(record_dir_ / stale, error);
  }
  for (const ScriptSnap& snap : script_.snaps) {
    std::filesystem::remove(record_dir_ / (snap.name + ".png"), error);
    std::filesystem::remove(record_dir_ / (snap.name + ".txt"), error);
  }
  return true;
}

void HeadlessDevice::deliver_due_keys() {
  Machine& m = machine();
  while (next_key_ < script_.keys.size() && !m.break_requested.load()) {
    const ScriptKey& key = script_.keys[next_key_];
    if (key.time_ms > now_ms_) return;
    bool queued = true;
    switch (key.kind) {
      case ScriptKey::Kind::character: queued = m.keys.push(key.code); break;
      case ScriptKey::Kind::extended: queued = m.keys.push_extended(key.code); break;
      case ScriptKey::Kind::break_key: raise_scripted_break(); return;
    }
    if (!queued) {
      // A full queue: the key waits, as in a PC's keyboard controller, and
      // comes in once the program has taken one; the keys after it wait
      // behind it. A break due meanwhile comes all the same.
      std::uint64_t break_ms = 0;
      if (break_ahead(break_ms) && break_ms <= now_ms_) raise_scripted_break();
      return;
    }
    ++next_key_;
  }
}

std::uint64_t HeadlessDevice::codes_waiting_for_room() const {
  std::uint64_t codes = 0;
  for (std::size_t i = next_key_; i < script_.keys.size() && script_.keys[i].time_ms <= now_ms_; ++i) {
    const ScriptKey::Kind kind = script_.keys[i].kind;
    codes += kind == ScriptKey::Kind::extended ? 2u : kind == ScriptKey::Kind::character ? 1u : 0u;
  }
  return codes;
}

void HeadlessDevice::raise_scripted_break() {
  // As a user's break: it comes at its time, whether or not the keys before
  // it have been read (the break drops them). The program ends at the
  // break, so what follows it in the script is never struck.
  machine().break_requested.store(true);
  next_key_ = script_.keys.size();
}

bool HeadlessDevice::break_ahead(std::uint64_t& time_ms) const {
  if (first_break_ < next_key_ || first_break_ >= script_.keys.size()) return false;
  time_ms = script_.keys[first_break_].time_ms;
  return true;
}

void HeadlessDevice::take_due_snaps() {
  while (next_snap_ < script_.snaps.size()) {
    const ScriptSnap& snap = script_.snaps[next_snap_];
    if (snap.time_ms > now_ms_ || machine().keys.taken_total() < snap.codes_before) return;
    take_snap(snap);
    ++next_snap_;
  }
}

void HeadlessDevice::take_snap(const ScriptSnap& snap) {
  if (record_dir_.empty()) return;
  const Machine& m = machine();
  if (!snapped_any_ || snapped_version_ != screen_version_) {
    RgbImage image;
    snapped_text_.clear();
    if (m.graphics_mode) {
      render_framebuffer(m.framebuffer, image);
    } else {
      render_text_screen(m.text, image);
      snapped_text_ = text_screen_utf8(m.text, false);
    }
    std::string why;
    if (!encode_png(image, snapped_png_, &why)) {
      report_lost((record_dir_ / (snap.name + ".png")).string() + ": " + why);
      return;
    }
    snapped_any_ = true;
    snapped_version_ = screen_version_;
  }
  if (!m.graphics_mode) write_file(snap.name + ".txt", snapped_text_);
  write_file(snap.name + ".png", snapped_png_);
}

void HeadlessDevice::jump_to_next_key() {
  deliver_due_keys();
  take_due_snaps();
  Machine& m = machine();
  if (!m.keys.empty() || m.break_requested.load()) return;
  if (script_over()) {
    end_by_device(script_over_exit_code, "headless: script ended while waiting for a key");
    return;
  }
  if (script_.keys[next_key_].time_ms > now_ms_) now_ms_ = script_.keys[next_key_].time_ms;
  deliver_due_keys();
  take_due_snaps();
}

void HeadlessDevice::screen_changed() {
  ++screen_version_;
  // Keys due by now are already waiting; a scripted break is seen after writes.
  deliver_due_keys();
  const Machine& m = machine();
  if (m.graphics_mode) {
    graphics_on_ = graphics_seen_ = true;
  } else if (graphics_on_) {
    graphics_on_ = false;
    render_framebuffer(m.framebuffer, last_graphics_);
  }
}

void HeadlessDevice::poll_input() {
  deliver_due_keys();
  take_due_snaps();
}

void HeadlessDevice::wait_for_input() { jump_to_next_key(); }

void HeadlessDevice::idle() { jump_to_next_key(); }

void HeadlessDevice::pause(std::uint32_t milliseconds) {
  std::uint64_t end_ms = now_ms_ + milliseconds;
  // A break that falls into the pause ends it at the break's time.
  std::uint64_t break_ms = 0;
  if (break_ahead(break_ms) && break_ms < end_ms) end_ms = std::max(break_ms, now_ms_);
  // The pause is split at every snap it crosses, so the snap is taken at its time.
  while (next_snap_ < script_.snaps.size() && script_.snaps[next_snap_].time_ms <= end_ms) {
    const ScriptSnap& snap = script_.snaps[next_snap_];
    if (machine().keys.taken_total() < snap.codes_before) break;
    if (snap.time_ms > now_ms_) now_ms_ = snap.time_ms;
    deliver_due_keys();
    take_due_snaps();
  }
  now_ms_ = end_ms;
  deliver_due_keys();
  take_due_snaps();
  // The limit counts from the last scripted keystroke, not from the start.
  const std::uint64_t last_key_ms = script_.keys.empty() ? 0 : script_.keys.back().time_ms;
  if (script_over() && now_ms_ > last_key_ms + headless_time_limit_ms) {
    end_by_device(script_over_exit_code, "headless: virtual time limit");
  }
}

ClockTime HeadlessDevice::wall_clock() {
  std::uint64_t base = noon_ms, since = now_ms_;
  // The clock setting in force is the last one at or before now (they are in time order).
  auto after = std::upper_bound(script_.clocks.begin(), script_.clocks.end(), now_ms_,
                                [](std::uint64_t ms, const ScriptClock& clock) { return ms < clock.time_ms; });
  if (after != script_.clocks.begin()) {
    const ScriptClock& clock = *(after - 1);
    base = ms_of_day(clock.time);
    since = now_ms_ - clock.time_ms;
  }
  std::uint64_t t = (base + since) % ms_per_day;
  return {static_cast<std::uint16_t>(t / 3600000), static_cast<std::uint16_t>(t / 60000 % 60),
          static_cast<std::uint16_t>(t / 1000 % 60), static_cast<std::uint16_t>(t / 10 % 100)};
}

void HeadlessDevice::set_tone(int frequency) {
  if (!tones_.is_open()) return;
  std::string line = std::to_string(now_ms_);
  line += ' ';
  line += frequency > 0 ? std::to_string(frequency) : "off";
  write_log(tones_, line);
}

void HeadlessDevice::record(std::string_view line) { write_log(calls_, line); }

void HeadlessDevice::text_changed(MirrorChange change, const MirrorText& text) {
  text_line_ = std::to_string(now_ms_);
  text_line_ += ' ';
  append_change(text_line_, change, text);
  write_log(texts_, text_line_);
}

void HeadlessDevice::write_log(RecordFile& log, std::string_view line) {
  if (!log.is_open() || log.failed()) return;
  if (!log.write(line) || !log.write("\n")) report_lost(log.failure());
}

void HeadlessDevice::report_lost(const std::string& failure) {
  std::fprintf(stderr, "headless: cannot write %s\n", printable_text(failure).c_str());
  record_lost_ = true;
}

int HeadlessDevice::finish(int exit_code) {
  if (finished_) return exit_code;
  finished_ = true;
  // Snaps still pending show the final screen.
  for (; next_snap_ < script_.snaps.size(); ++next_snap_) take_snap(script_.snaps[next_snap_]);
  if (record_dir_.empty()) return exit_code;
  const Machine& m = machine();
  write_file("screen.txt", text_screen_utf8(m.text, false));
  std::ostringstream json;
  json << "{\"exit_code\": " << exit_code << ", \"mode\": \"" << (m.graphics_mode ? "graphics" : "text")
       << "\", \"cursor\": {\"column\": " << m.text.column << ", \"row\": " << m.text.row
       << "}, \"virtual_ms\": " << now_ms_ << ", \"keys_waiting\": " << m.keys.size() + codes_waiting_for_room()
       << "}\n";
  write_file("final.json", json.str());
  if (m.graphics_mode) {
    RgbImage image;
    render_framebuffer(m.framebuffer, image);
    write_picture("graphics.png", image);
  } else if (graphics_seen_) {
    write_picture("graphics.png", last_graphics_);
  }
  machine().recorder = nullptr;
  text_mirror().stop_listening(this);
  for (RecordFile* log : {&calls_, &tones_, &texts_}) {
    const bool already_reported = log->failed();
    if (!log->close() && !already_reported) report_lost(log->failure());
  }
  return record_lost_ ? record_lost_exit_code : exit_code;
}

void HeadlessDevice::write_file(const std::string& name, std::string_view content) {
  std::string failure;
  if (!write_record_file(record_dir_ / name, content, &failure)) report_lost(failure);
}

void HeadlessDevice::write_picture(const std::string& name, const RgbImage& image) {
  std::string bytes, why;
  if (!encode_png(image, bytes, &why)) {
    report_lost((record_dir_ / name).string() + ": " + why);
    return;
  }
  write_file(name, bytes);
}

}  // namespace

std::unique_ptr<Device> open_headless_device(std::string* why_not) {
  Script script;
  const char* script_file = std::getenv("KLOPF_SCRIPT");
  if (script_file && *script_file) {
    auto refuse = [&](const std::string& why) {
      if (why_not) *why_not = "KLOPF_SCRIPT=" + printable_text(script_file) + ": " + why;
      return nullptr;
    };
    std::string text, why;
    switch (read_script_file(script_file, text, why)) {
      case ScriptFileRead::read: break;
      case ScriptFileRead::refused: return refuse(why);
      // A break came while the script was read: the program starts without
      // keys, and the console ends it at its first look at the break.
      case ScriptFileRead::broken: text.clear(); break;
    }
    std::string problem;
    if (!parse_script(text, script, &problem)) return refuse(problem);
  }
  const char* record_dir = std::getenv("KLOPF_RECORD");
  auto device = std::make_unique<HeadlessDevice>(
      std::move(script), record_dir ? std::filesystem::path(record_dir) : std::filesystem::path());
  if (!device->open_records(why_not)) return nullptr;
  return device;
}

}  // namespace platform
