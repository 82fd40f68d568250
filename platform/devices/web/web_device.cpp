// The web device: the program runs on a thread of its own in the browser and
// blocks there as it does natively (a key read, a pause, a poll sleeps on a
// word of shared memory with Atomics.wait), while the page on the browser's
// main thread shows the frames it is handed, brings in keys, taps and the
// break, and plays the speaker through WebAudio. What they share is the Link
// (web_link.h); what the program tells the page goes through the functions of
// web_device_library.js.
#include "devices/web/web_device.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include <emscripten/threading.h>

#include "devices/realtime_core.h"
#include "devices/web/web_link.h"
#include "devices/web/web_screen.h"
#include "machine/cp437.h"
#include "machine/machine.h"
#include "rendering/text_screen_dump.h"
#include "text_mirror/plain_lines.h"
#include "text_mirror/spoken_words.h"
#include "text_mirror/text_mirror.h"

extern "C" {
// Milliseconds since 1970 as precise as the browser's high-resolution clock,
// comparable between the program's thread and the page.
double klopf_web_now();
// Hands the page the link; false when there is no page to show the program.
int klopf_web_attach(platform::web::Link* link, const platform::web::Layout* layout, double started_at);
// Tells a page that cannot wait on `page_news` itself that there is news.
void klopf_web_news();
// The program has ended; `final_text` is its text screen down to the cursor's row.
void klopf_web_finished(int exit_code, const char* final_text);
// The texts on the screen changed: `announcement` in words (may be empty),
// `texts` the texts shown now, one a line. Both are the page's to free.
void klopf_web_texts(char* announcement, char* texts);
}

namespace platform {
namespace {

using std::chrono::milliseconds;
using web::FrameState;
using web::Link;
using web::Word;

// While the page copies a frame out, the next one waits this long at a time.
constexpr double taking_wait_ms = 1.0;

Link the_link;

std::atomic<std::int32_t>& word(Word which) { return the_link.words[which]; }

double milliseconds_of(RealClock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void wait_on(Word which, std::int32_t seen, RealClock::duration at_most) {
  emscripten_futex_wait(&word(which), static_cast<std::uint32_t>(seen), milliseconds_of(at_most));
}

class WebDevice final : public RealtimeCore, private TextMirrorListener {
 public:
  WebDevice() : RealtimeCore(machine(), nullptr) {}
  bool open(std::string* why_not);

  std::string_view name() const override { return "web"; }
  DeviceAbilities abilities() override { return {.graphics = true}; }
  int finish(int exit_code) override;

 private:
  // Hands the page the texts shown and what to announce.
  void texts_settled(const SettledTexts& texts) override;
  // The port's part of the real-time core.
  // Moves what the page wrote into the key queue, and its break into the machine.
  void take_input() override;
  // Sleeps on the page's word until it writes something (a key, a tap, the
  // break, the page hidden or shown) or `until`. The page raises the word
  // and then wakes: a change after the last look ends the wait at once, so
  // a wait with nothing due has no limit.
  void wait_for_events(RealClock::time_point until) override;
  bool frame_needed() override { return !finished_ && screen_.differs(machine()); }
  void draw_frame(bool paced) override;
  // The page plays the change at this time: it needs no answer.
  void play_tone(int frequency) override;
  // Each pause's overrun, for the page's figures.
  void pause_ended(RealClock::duration late, std::uint32_t asked_ms) override {
    note_pause(std::chrono::duration<double, std::micro>(late).count(), asked_ms);
  }
  // Gives the page until `limit` to draw the last frame, unless it is hidden.
  void wait_for_page(RealClock::time_point limit);
  void present(bool paced);
  // Wakes the page for a frame or a tone handed over.
  void tell_page();
  void note_pause(double overrun_us, std::uint32_t asked_ms);

  web::WebScreen screen_;
  bool finished_ = false;
  // The page's wake word as it was before the input was last taken.
  std::int32_t wake_seen_ = 0;
  std::string final_text_;  // read by the page after the program has ended
};

bool WebDevice::open(std::string* why_not) {
  if (!start_clock(why_not)) return false;
  word(Word::pause_short_us).store(INT32_MAX);
  static constexpr web::Layout layout{
      .word_count = static_cast<std::int32_t>(Word::word_count),
      .input = static_cast<std::int32_t>(offsetof(Link, input)),
      .input_capacity = static_cast<std::int32_t>(web::input_capacity),
      .tones = static_cast<std::int32_t>(offsetof(Link, tones)),
      .tone_capacity = static_cast<std::int32_t>(web::tone_capacity),
      .pause_log = static_cast<std::int32_t>(offsetof(Link, pause_overruns_us)),
      .pause_log_capacity = static_cast<std::int32_t>(web::pause_log_capacity),
      .pixels = static_cast<std::int32_t>(offsetof(Link, pixels)),
  };
  if (!klopf_web_attach(&the_link, &layout, klopf_web_now())) {
    if (why_not) *why_not = "no page to show the program on";
    return false;
  }
  // The blank text screen, at once.
  present(false);
  text_mirror().listen(this);
  return true;
}

void WebDevice::take_input() {
  // Read before looking, so that input written meanwhile ends the next wait at once.
  wake_seen_ = word(Word::wake).load(std::memory_order_acquire);
  Machine& m = machine();
  const auto written = static_cast<std::uint32_t>(word(Word::input_written).load(std::memory_order_acquire));
  auto read = static_cast<std::uint32_t>(word(Word::input_read).load(std::memory_order_relaxed));
  for (; read != written; ++read) {
    const std::uint32_t entry = the_link.input[read % web::input_capacity];
    const std::uint32_t value = entry & web::input_value_mask;
    switch (static_cast<web::InputKind>(entry >> web::input_kind_shift)) {
      case web::InputKind::character: {
        // A character the PC's code page lacks cannot be typed on it.
        const int code = unicode_to_cp437(value);
        if (code >= 0) m.keys.push(static_cast<std::uint8_t>(code));
        break;
      }
      case web::InputKind::code: m.keys.push(static_cast<std::uint8_t>(value)); break;
      case web::InputKind::extended: m.keys.push_extended(static_cast<std::uint8_t>(value)); break;
    }
  }
  word(Word::input_read).store(static_cast<std::int32_t>(read), std::memory_order_release);
  if (word(Word::break_pressed).exchange(0) != 0) raise_break();
}

void WebDevice::wait_for_events(RealClock::time_point until) {
  const RealClock::time_point now = RealClock::now();
  if (until == RealClock::time_point::max()) {
    emscripten_futex_wait(&word(Word::wake), static_cast<std::uint32_t>(wake_seen_), INFINITY);
  } else if (until > now) {
    wait_on(Word::wake, wake_seen_, until - now);
  }
}

void WebDevice::note_pause(double overrun_us, std::uint32_t asked_ms) {
  const auto overrun = static_cast<std::int32_t>(std::min(overrun_us, double{INT32_MAX}));
  // Logged before it is counted: the page reads as many as are counted.
  const std::int32_t count = word(Word::pauses).load();
  if (static_cast<std::size_t>(count) < web::pause_log_capacity) {
    the_link.pause_overruns_us[static_cast<std::size_t>(count)] = overrun;
  }
  word(Word::pauses).store(count + 1);
  word(Word::pause_overrun_us).fetch_add(overrun);
  word(Word::pause_asked_ms).fetch_add(static_cast<std::int32_t>(std::min<std::uint32_t>(asked_ms, INT32_MAX)));
  if (overrun < word(Word::pause_short_us).load()) word(Word::pause_short_us).store(overrun);
  if (overrun > word(Word::pause_long_us).load()) word(Word::pause_long_us).store(overrun);
}

void WebDevice::wait_for_page(RealClock::time_point limit) {
  const Machine& m = machine();
  while (word(Word::frame_state).load() == static_cast<std::int32_t>(FrameState::ready) &&
         word(Word::page_hidden).load() == 0 && !m.break_requested.load()) {
    const RealClock::time_point now = RealClock::now();
    if (now >= limit) return;
    wait_on(Word::frame_state, static_cast<std::int32_t>(FrameState::ready), limit - now);
  }
}

void WebDevice::draw_frame(bool paced) {
  // Each change in a frame of its own: the page gets a frame's time to draw
  // the last one. A page in the background draws nothing and is not waited for.
  wait_for_page(RealClock::now() + FramePacer::frame_interval);
  present(paced);
}

void WebDevice::present(bool paced) {
  std::atomic<std::int32_t>& state = word(Word::frame_state);
  for (;;) {
    std::int32_t expected = state.load();
    if (expected == static_cast<std::int32_t>(FrameState::taking)) {
      emscripten_futex_wait(&state, static_cast<std::uint32_t>(expected), taking_wait_ms);
      continue;
    }
    if (state.compare_exchange_strong(expected, static_cast<std::int32_t>(FrameState::writing))) break;
  }
  const web::FrameHeader header = screen_.render(machine(), the_link.pixels);
  word(Word::frame_width).store(header.width);
  word(Word::frame_height).store(header.height);
  word(Word::frame_text_mode).store(header.text_mode ? 1 : 0);
  word(Word::cursor_column).store(header.cursor_column);
  word(Word::cursor_row).store(header.cursor_row);
  word(Word::cursor_colour).store(static_cast<std::int32_t>(header.cursor_colour));
  word(Word::frame_input).store(word(Word::input_read).load());
  word(Word::frame_paced).store(paced ? 1 : 0);
  word(Word::frame_number).fetch_add(1);
  state.store(static_cast<std::int32_t>(FrameState::ready), std::memory_order_release);
  tell_page();
}

void WebDevice::play_tone(int frequency) {
  const auto written = static_cast<std::uint32_t>(word(Word::tones_written).load());
  web::ToneChange& change = the_link.tones[written % web::tone_capacity];
  change.frequency = std::max(frequency, 0);
  change.at = klopf_web_now();
  word(Word::tones_written).store(static_cast<std::int32_t>(written + 1), std::memory_order_release);
  tell_page();
}

void WebDevice::texts_settled(const SettledTexts& texts) {
  std::string shown;
  for (const MirrorText& text : texts.shown) {
    const std::string line = plain_text(text.text);
    if (line.empty()) continue;
    shown += line;
    shown += '\n';
  }
  // Copies the page frees once it has read them: the call reaches the page later.
  klopf_web_texts(strdup(spoken_words(texts).c_str()), strdup(shown.c_str()));
}

void WebDevice::tell_page() {
  // An atomic notification costs the program nothing; a message through the
  // runtime's queue takes locks and memory, and only a page that cannot wait
  // for the notification needs one.
  word(Word::page_news).fetch_add(1, std::memory_order_release);
  if (word(Word::page_listens).load() != 0) {
    emscripten_futex_wake(&word(Word::page_news), INT32_MAX);
  } else {
    klopf_web_news();
  }
}

int WebDevice::finish(int exit_code) {
  if (finished_) return exit_code;
  finished_ = true;
  // The final screen, at once, even when nothing changed: it is what stays on the page.
  present(false);
  // The program's last words, also in the browser's console.
  final_text_ = text_screen_utf8(machine().text, true);
  std::fwrite(final_text_.data(), 1, final_text_.size(), stdout);
  std::fflush(stdout);
  klopf_web_finished(exit_code, final_text_.c_str());
  return exit_code;
}

}  // namespace

std::unique_ptr<Device> open_web_device(std::string* why_not) {
  auto device = std::make_unique<WebDevice>();
  if (!device->open(why_not)) return nullptr;
  return device;
}

}  // namespace platform
