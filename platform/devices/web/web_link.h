#pragma once
// The memory the program thread shares with the page (the browser's main
// thread). The page writes keys and the break into it and wakes the program;
// the program writes each presented frame and each change of the speaker
// into it and wakes the page. Every word the two sides hand over is read and
// written with atomic operations; a frame's pixels and header are guarded by
// `frame_state`, a tone by `tones_written`.
//
// The page finds the parts through the Layout it is given at start-up, and
// names the words by the numbers below (klopf_page.js keeps the same list).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "machine/framebuffer.h"

namespace platform::web {

// The page's half of the handshake on a frame.
enum class FrameState : std::int32_t {
  free = 0,     // nothing new: the page has drawn the last frame
  ready = 1,    // a new frame waits for the page
  taking = 2,   // the page copies the frame out
  writing = 3,  // the program writes a frame
};

// How an input word is to be read: its top byte is the kind, the rest the value.
enum class InputKind : std::uint32_t {
  character = 1,  // a Unicode code point, typed as its code page 437 character
  code = 2,       // a key code as read_key gives it (Enter 13, Backspace 8, ...)
  extended = 3,   // an extended key: 0 and then this scan code
};
constexpr std::uint32_t input_kind_shift = 24;
constexpr std::uint32_t input_value_mask = (1u << input_kind_shift) - 1;

// The numbered words at the start of the link, in this order on both sides.
enum Word : std::size_t {
  // Written by the page.
  wake,           // counts every event the program may wait for; it waits on this word
  input_written,  // input words written into the ring so far
  break_pressed,  // the break (Ctrl+Break or the Break button), not yet acted on
  page_hidden,    // the page is not shown: frames are not waited for
  page_listens,   // the page waits on `page_news` itself (Atomics.waitAsync)
  // Written by the program.
  page_news,      // counts frames and tones handed over; the page waits on this word
  input_read,     // input words taken from the ring so far
  tones_written,  // tone changes written into their ring so far
  frame_state,    // a FrameState
  frame_number,   // counts the frames presented
  frame_width,
  frame_height,
  frame_text_mode,  // 1: the text screen, whose cursor the page blinks
  cursor_column,    // 0-based; outside the screen when there is none to show
  cursor_row,
  cursor_colour,  // 0xRRGGBB, the foreground of the cursor's cell
  frame_input,    // input words taken before this frame was made
  frame_paced,    // 1: the frame waited for its slot, so it came later than the change
  // Timing figures kept for the benchmarks.
  pauses,            // pauses made
  pause_short_us,    // the shortest overrun of a pause, microseconds (negative: a pause ended early)
  pause_long_us,     // the longest overrun
  pause_overrun_us,  // all overruns together
  pause_asked_ms,    // all pauses asked for together
  word_count
};

// One change of the speaker: the frequency (0: off) from `at`, in
// milliseconds since 1970 on the browser's high-resolution clock.
struct ToneChange {
  std::int32_t frequency;
  std::int32_t unused;
  double at;
};

constexpr std::size_t input_capacity = 4096;  // a power of two
constexpr std::size_t tone_capacity = 1024;   // a power of two
// The overruns of the first pauses one by one, for the benchmarks.
constexpr std::size_t pause_log_capacity = 1024;
constexpr std::size_t frame_bytes = static_cast<std::size_t>(max_width) * max_height * 4;

struct Link {
  std::atomic<std::int32_t> words[word_count];
  std::uint32_t input[input_capacity];
  ToneChange tones[tone_capacity];
  std::int32_t pause_overruns_us[pause_log_capacity];
  // The frame as RGBA, row by row, frame_width x frame_height.
  std::uint8_t pixels[frame_bytes];
};

// Where the page finds the parts: byte offsets from the start of the link.
struct Layout {
  std::int32_t word_count;
  std::int32_t input, input_capacity;
  std::int32_t tones, tone_capacity;
  std::int32_t pause_log, pause_log_capacity;
  std::int32_t pixels;
};

static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::int32_t>) == 4, "the page reads the words as 32-bit integers");
static_assert(sizeof(ToneChange) == 16 && offsetof(ToneChange, at) == 8,
              "the page reads a tone as two words and a double");

}  // namespace platform::web
