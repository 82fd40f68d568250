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
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include <emscripten/threading.h>

#include "devices/frame_pacer.h"
#include "devices/web/web_link.h"
#include "devices/web/web_screen.h"
#include "machine/cp437.h"
#include "machine/machine.h"
#include "recording/text_screen_dump.h"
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

using std::chrono::microseconds;
using std::chrono::milliseconds;
using web::FrameState;
using web::Link;
using web::Word;

// No wait lasts longer, so nothing the page sets is missed for long even if
// a wake-up were lost.
constexpr auto longest_wait = milliseconds(1000);
// A polling program sleeps this long when no key comes: a frame's time, so a
// polling loop that draws still reaches the frame rate.
constexpr auto idle_wait = milliseconds(16);
// A program that does nothing but poll (`while (!key_pressed()) {}`, as the
// menu waits) can see no time pass: after this many polls in a row with no
// other call between, it sleeps until input comes (a key, a tap, the break,
// the page hidden or shown), as long as any wait. Keys wake it at once, so
// they are not later for it; the browser's process is spared 60 wake-ups a
// second.
constexpr int polls_before_deep_idle = 2;
// The last stretch of a pause is watched on the clock instead of slept:
// Atomics.wait wakes 0.1 to 0.2 ms late, on a busy machine now and then a
// few milliseconds (slept to the end, the intro's pauses come out 0.35 %
// long). The stretch is as long as three in four of the recent wake-ups
// were late, plus a margin, within these bounds: short, so that the watch
// costs little, and the rare later wake-up overruns by little.
constexpr auto shortest_tail = microseconds(200);
constexpr auto longest_tail = microseconds(2000);
constexpr auto tail_margin = microseconds(100);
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

class WebDevice final : public Device, private TextMirrorListener {
 public:
  bool open(std::string* why_not);

  std::string_view name() const override { return "web"; }
  DeviceAbilities abilities() override { return {.graphics = true}; }
  void screen_changed() override;
  void poll_input() override { take_input(); }
  void wait_for_input() override {
    bare_polls_ = 0;
    wait_until(RealClock::time_point::max(), {.key = true});
  }
  void idle() override;
  void pause(std::uint32_t milliseconds) override;
  std::uint64_t elapsed_ms() override;
  ClockTime wall_clock() override {
    bare_polls_ = 0;
    return local_clock_time();
  }
  void set_tone(int frequency) override;
  void finish(int exit_code) override;

 private:
  // Hands the page the texts shown and what to announce.
  void texts_settled(const SettledTexts& texts) override;
  struct WaitFor {
    bool key = false;        // a key queued ends the wait
    bool exact_end = false;  // ends within microseconds of the deadline, never before
  };
  // Takes input until `deadline` or what `what` asks for. A break always ends the wait.
  void wait_until(RealClock::time_point deadline, WaitFor what);
  // Moves what the page wrote into the key queue, and its break into the machine.
  void take_input();
  // Gives the page until `limit` to draw the last frame, unless it is hidden.
  void wait_for_page(RealClock::time_point limit);
  void present(bool paced);
  // Wakes the page for a frame or a tone handed over.
  void tell_page();
  void note_pause(double overrun_us, std::uint32_t asked_ms);

  // How long before a deadline the wait turns to watching the clock.
  class PreciseTail {
   public:
    RealClock::duration length() const { return length_; }
    // A wait ended `late` after its time (negative: it was woken early).
    void woke(RealClock::duration late) {
      latest_[next_] = std::max<RealClock::duration>(late, RealClock::duration::zero());
      next_ = (next_ + 1) % remembered;
      RealClock::duration sorted[remembered];
      std::copy(std::begin(latest_), std::end(latest_), std::begin(sorted));
      RealClock::duration* usual = std::begin(sorted) + remembered * 3 / 4;
      std::nth_element(std::begin(sorted), usual, std::end(sorted));
      length_ = std::clamp<RealClock::duration>(*usual + tail_margin, shortest_tail, longest_tail);
    }

   private:
    static constexpr std::size_t remembered = 16;
    RealClock::duration latest_[remembered] = {};
    std::size_t next_ = 0;
    RealClock::duration length_ = longest_tail;
  };

  RealClock::time_point start_;
  PreciseTail tail_;
  FramePacer pacer_;
  web::WebScreen screen_;
  bool finished_ = false;
  int bare_polls_ = 0;      // idles in a row with no other call between
  std::string final_text_;  // read by the page after the program has ended
};

bool WebDevice::open(std::string* why_not) {
  start_ = RealClock::now();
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
  if (word(Word::break_pressed).exchange(0) != 0) m.break_requested = true;
}

void WebDevice::wait_until(RealClock::time_point deadline, WaitFor what) {
  Machine& m = machine();
  for (;;) {
    // Read before looking, so that input written meanwhile ends the wait below at once.
    const std::int32_t seen = word(Word::wake).load(std::memory_order_acquire);
    take_input();
    if (m.break_requested.load()) return;
    if (what.key && !m.keys.empty()) return;
    const RealClock::time_point now = RealClock::now();
    if (now >= deadline) return;
    RealClock::duration wait = deadline - now;
    if (what.exact_end) {
      if (wait <= tail_.length()) continue;
      wait -= tail_.length();
    }
    wait = std::min<RealClock::duration>(wait, longest_wait);
    wait_on(Word::wake, seen, wait);
    if (what.exact_end) tail_.woke(RealClock::now() - (now + wait));
  }
}

void WebDevice::idle() {
  const bool deep = bare_polls_ >= polls_before_deep_idle;
  if (!deep) ++bare_polls_;
  wait_until(RealClock::now() + (deep ? longest_wait : idle_wait), {.key = true});
}

void WebDevice::pause(std::uint32_t milliseconds) {
  bare_polls_ = 0;
  if (milliseconds == 0) return;
  const RealClock::time_point deadline = RealClock::now() + std::chrono::milliseconds(milliseconds);
  wait_until(deadline, {.exact_end = true});
  if (machine().break_requested.load()) return;
  note_pause(std::chrono::duration<double, std::micro>(RealClock::now() - deadline).count(), milliseconds);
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

std::uint64_t WebDevice::elapsed_ms() {
  bare_polls_ = 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(RealClock::now() - start_).count());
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

void WebDevice::screen_changed() {
  bare_polls_ = 0;
  if (finished_) return;
  const Machine& m = machine();
  // A call that changed nothing visible costs no frame.
  if (!screen_.differs(m)) return;
  const RealClock::time_point now = RealClock::now();
  const RealClock::time_point slot = pacer_.slot_for(now);
  const bool paced = slot > now;
  // A break ends the program: no need to keep the pace.
  if (paced && !m.break_requested.load()) wait_until(slot, {.exact_end = true});
  // Each change in a frame of its own: the page gets a frame's time to draw
  // the last one. A page in the background draws nothing and is not waited for.
  wait_for_page(RealClock::now() + FramePacer::frame_interval);
  present(paced);
  pacer_.presented(slot);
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

void WebDevice::set_tone(int frequency) {
  bare_polls_ = 0;
  // The page plays the change at this time: it needs no answer.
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

void WebDevice::finish(int exit_code) {
  if (finished_) return;
  finished_ = true;
  // The final screen, at once, even when nothing changed: it is what stays on the page.
  present(false);
  // The program's last words, also in the browser's console.
  final_text_ = text_screen_utf8(machine().text, true);
  std::fwrite(final_text_.data(), 1, final_text_.size(), stdout);
  std::fflush(stdout);
  klopf_web_finished(exit_code, final_text_.c_str());
}

}  // namespace

std::unique_ptr<Device> open_web_device(std::string* why_not) {
  auto device = std::make_unique<WebDevice>();
  if (!device->open(why_not)) return nullptr;
  return device;
}

}  // namespace platform
