// The window device: the PC screen in an SDL window, keys from the window
// system, the speaker as a square wave on the default audio device.
#include "devices/window/window_device.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "devices/quiet_standard_error.h"
#include "devices/realtime_core.h"
#include "devices/window/sdl_key_codes.h"
#include "devices/window/square_wave.h"
#include "devices/window/window_module.h"
#include "devices/window/window_picture.h"
#include "devices/window/window_scaling_setting.h"
#include "machine/cp437.h"
#include "machine/machine.h"
#include "rendering/text_screen_dump.h"

namespace platform {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// The 4:3 frame is a whole multiple of this where the window allows.
constexpr int base_width = 640;
constexpr int base_height = 480;
// Room left for the window's title bar when choosing the size at start.
constexpr int decoration_allowance = 64;

// The underline cursor is on and off for this long each.
constexpr auto blink_half_period = milliseconds(266);
// Without the window system's connection to watch, SDL's event wait is
// asked again after this long, so that a break set by a signal handler is
// seen soon.
constexpr auto longest_event_wait = milliseconds(50);

constexpr int sample_rate = 48000;
// 4 ms: a tone change is in the stream within one buffer, and the buffer is
// a whole number of milliseconds (audio drivers that pace themselves in
// milliseconds, as SDL's disk driver does, then keep time).
constexpr int samples_per_buffer = 192;
constexpr auto buffer_time = milliseconds(samples_per_buffer * 1000 / sample_rate);
constexpr std::int16_t amplitude = 6000;

class WindowDevice final : public RealtimeCore {
 public:
  explicit WindowDevice(const WindowHost& host)
      : RealtimeCore(*host.machine, host.observer, host.end_by_device), host_(host), machine_(*host.machine) {}
  ~WindowDevice() override { close(); }

  bool open(std::string* why_not);

  std::string_view name() const override { return "window"; }
  DeviceAbilities abilities() override { return {.graphics = true}; }
  int finish(int exit_code) override;

 private:
  // The port's part of the real-time core.
  void take_input() override { drain_events(); }
  void wait_for_events(RealClock::time_point until) override;
  // On X11 the connection is watched with ppoll; SDL's own event wait
  // counts whole milliseconds.
  bool precise_event_wait() const override { return connection_fd_ >= 0; }
  bool display_gone() const override { return window_ == nullptr; }
  RealClock::time_point tend(RealClock::time_point now, const WaitFor& what) override;
  bool frame_needed() override;
  void draw_frame(bool paced) override;
  void send_frame() override { send(); }
  void play_tone(int frequency) override;

  static void audio_callback(void* self, Uint8* stream, int length);

  // The parts of open(): the window system, the window at its first size,
  // the window system's connection to watch, the speaker.
  bool start_window_system(std::string* why_not);
  static SDL_Point first_window_size(WindowScaling scaling);
  bool create_window(std::string* why_not);
  void watch_connection();
  // The X server went away: what is left of the window is dropped unseen,
  // and the program ends as when the window is closed.
  static int on_connection_lost(Display* display);
  // Called by Xlib after the handler above, instead of its exit(1): returns,
  // so that Xlib lets go of its locks and the call that found the loss
  // comes back; the program then ends by its break.
  static void on_connection_lost_exit(Display* display, void* data);
  void open_audio();
  // Holds the audio thread once the speaker has been silent for a while.
  void rest_audio_if_quiet(RealClock::time_point now);
  void close();
  // Fetches what the window system sent and handles the events.
  void drain_events();
  // True unless the connection to the window system is known to be quiet:
  // fetching events costs a dozen system calls, looking costs one.
  bool window_system_has_news();
  void handle(const SDL_Event& event);
  void push_key(std::uint8_t code, bool extended);
  void toggle_full_screen();
  bool cursor_phase_on(RealClock::time_point now) const;
  RealClock::time_point next_blink(RealClock::time_point now) const;
  void blink_if_due(RealClock::time_point now);
  // Draws `region` of the picture into the window's pixels, or all of it
  // when the window or the picture's size changed; send() hands what was
  // drawn to the window system.
  void draw(const ChangedRegion& region);
  void send();
  void show(const ChangedRegion& region) {
    draw(region);
    send();
  }
  void show_all_again();

  const WindowHost& host_;
  const Machine& machine_;
  SDL_Window* window_ = nullptr;
  // Xlib lets its handler of a lost connection return (see watch_connection).
  bool returns_from_connection_loss_ = false;
  SDL_Surface* surface_ = nullptr;  // owned by the window; invalid after a resize
  SDL_Surface* shadow_ = nullptr;   // 32-bit staging when the window is not 32-bit
  SDL_AudioDeviceID audio_ = 0;
  bool finished_ = false;
  // The window is mapped at the first frame sent, with that frame's picture.
  bool shown_ = false;
  int windowed_width_ = base_width, windowed_height_ = base_height;
  int windowed_x_ = SDL_WINDOWPOS_CENTERED, windowed_y_ = SDL_WINDOWPOS_CENTERED;

  // The X11 connection, watched directly (-1 on other window systems),
  // Xlib's count of the events it has read and queued already, and its
  // flush of the requests it holds.
  Display* display_ = nullptr;
  int connection_fd_ = -1;
  int (*queued_events_)(Display*) = nullptr;
  int (*flush_requests_)(Display*) = nullptr;
  // A wait on the connection just ended with nothing to read: the next
  // look need not ask again.
  bool connection_found_quiet_ = false;
  WindowPicture picture_;
  // The difference found by frame_needed(), with the cursor's phase.
  ChangedRegion frame_region_;
  bool frame_all_ = false;
  bool frame_cursor_on_ = false;
  WindowLayout layout_;
  // KLOPF_SCALE, checked at start-up.
  WindowScaling scaling_ = chosen_window_scaling().value_or(WindowScaling::sharp);
  bool redraw_all_ = true;
  // Drawn into the window's pixels, not yet sent: the whole window, or
  // these rectangles.
  bool send_whole_window_ = false;
  int rects_to_send_ = 0;
  SDL_Rect rects_[ChangedRegion::max_boxes];

  std::atomic<int> tone_{0};
  std::atomic<std::int64_t> tone_set_at_ns_{0};
  // While the speaker is silent the audio thread is held (it would wake for
  // every buffer of zeros); it goes on when a tone comes.
  std::atomic<bool> wave_silent_{true};
  bool audio_resting_ = false;
  RealClock::time_point last_tone_change_;
  SquareWave wave_{sample_rate, amplitude};
};

// The one window device, for Xlib's handler of a lost connection.
WindowDevice* connected_device = nullptr;

bool WindowDevice::open(std::string* why_not) {
  if (!start_clock(why_not)) return false;
  if (!start_window_system(why_not) || !create_window(why_not)) {
    SDL_Quit();
    return false;
  }
  watch_connection();
  SDL_StartTextInput();
  tighten_timer_slack();
  open_audio();

  // The blank text screen, drawn and sent at the program's first call that
  // waits, unless the program has drawn its first picture over it by then:
  // the window opens showing that picture.
  picture_.take(machine_, false);
  redraw_all_ = true;
  screen_drawn();
  drain_events();
  return true;
}

bool WindowDevice::start_window_system(std::string* why_not) {
  // Signals are the console's: its handlers raise the break, which wakes
  // every wait here.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window's pixels go straight to the window system (shared memory on
  // X11), not through a 3-D renderer that may be a many-threaded software one.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (why_not) *why_not = std::string("no window system: ") + SDL_GetError();
    return false;
  }
  // Without a window system SDL falls back to drivers that show nothing and
  // take no keys; such a window is no window, unless asked for by name.
  const std::string_view video_driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!SDL_getenv("SDL_VIDEODRIVER") &&
      (video_driver == "offscreen" || video_driver == "dummy" || video_driver == "evdev")) {
    if (why_not) *why_not = "no window system";
    return false;
  }
  return true;
}

SDL_Point WindowDevice::first_window_size(WindowScaling scaling) {
  // Twice the PC screen where the desktop has room for it; else, scaled
  // sharply, as large as fits at 4:3; by whole multiples, once where that
  // fits and only else as large as fits.
  SDL_Point size{base_width * 2, base_height * 2};
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return size;
  const auto fits = [&] { return size.x <= usable.w && size.y + decoration_allowance <= usable.h; };
  if (!fits() && scaling == WindowScaling::whole) size = {base_width, base_height};
  if (!fits()) {
    size.y = std::max(120, std::min(usable.h - decoration_allowance, usable.w * 3 / 4));
    size.x = size.y * 4 / 3;
  }
  return size;
}

bool WindowDevice::create_window(std::string* why_not) {
  const SDL_Point size = first_window_size(scaling_);
  window_ = SDL_CreateWindow(program_invocation_short_name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                             size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!window_) {
    if (why_not) *why_not = std::string("the window cannot be opened: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, base_width / 4, base_height / 4);
  return true;
}

void WindowDevice::watch_connection() {
  SDL_SysWMinfo system{};
  SDL_VERSION(&system.version);
  if (!SDL_GetWindowWMInfo(window_, &system) || system.subsystem != SDL_SYSWM_X11) return;
  Display* display = system.info.x11.display;
  display_ = display;
  connection_fd_ = ConnectionNumber(display);
  // Xlib's own handler of a lost connection calls exit(1) from inside the
  // call that found it, and the device's finish would then talk to the dead
  // server again. Xlib is loaded already (SDL's X11 driver uses it).
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
  using ExitHandler = void (*)(Display*, void*);
  using SetExitHandler = void (*)(Display*, ExitHandler, void*);
  queued_events_ = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XQLength"));
  flush_requests_ = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
  if (auto set_handler = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) {
    connected_device = this;
    set_handler(on_connection_lost);
    // Older Xlibs have no exit handler: the program then ends from inside
    // the handler, with Xlib's locks held.
    if (auto set_exit = reinterpret_cast<SetExitHandler>(dlsym(xlib, "XSetIOErrorExitHandler"))) {
      set_exit(display, on_connection_lost_exit, this);
      returns_from_connection_loss_ = true;
    }
  }
  dlclose(xlib);
}

int WindowDevice::on_connection_lost(Display*) {
  WindowDevice* device = connected_device;
  if (!device) _exit(1);  // no device to end the program: Xlib's way
  // Nothing may ask the server for anything any more.
  device->window_ = nullptr;
  device->surface_ = nullptr;
  device->connection_fd_ = -1;
  device->display_ = nullptr;
  if (!device->returns_from_connection_loss_ && device->host_.window_system_lost) device->host_.window_system_lost();
  device->host_.raise_break();
  return 0;
}

void WindowDevice::on_connection_lost_exit(Display*, void*) {}

void WindowDevice::open_audio() {
  // Sound libraries report a machine without sound hardware on standard
  // error; here that only means a silent speaker.
  QuietStandardError quiet;
  // Without sound the program runs on, silent.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = sample_rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = samples_per_buffer;
  want.callback = audio_callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio_ == 0) return;
  SDL_PauseAudioDevice(audio_, 0);
}

void WindowDevice::audio_callback(void* self, Uint8* stream, int length) {
  auto* device = static_cast<WindowDevice*>(self);
  TimingObserver* observer = device->host_.observer;
  if (observer) observer->audio_running();
  const int tone = device->tone_.load(std::memory_order_acquire);
  if (tone != device->wave_.requested()) {
    // Taken at the first sample of this buffer.
    device->wave_.set_frequency(tone);
    const std::int64_t set_at = device->tone_set_at_ns_.load(std::memory_order_relaxed);
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(RealClock::now().time_since_epoch()).count();
    if (observer) observer->tone_to_stream(static_cast<double>(now - set_at) / 1e6);
  }
  device->wave_.generate(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / 2);
  device->wave_silent_.store(device->wave_.silent(), std::memory_order_release);
}

void WindowDevice::rest_audio_if_quiet(RealClock::time_point now) {
  if (!audio_ || audio_resting_ || tone_.load(std::memory_order_relaxed) != 0) return;
  if (!wave_silent_.load(std::memory_order_acquire) || now - last_tone_change_ < speaker_rests_after) return;
  // The zeros already handed over play out; then the device runs dry,
  // which sounds as silence.
  SDL_LockAudioDevice(audio_);
  audio_resting_ = true;
}

void WindowDevice::close() {
  if (audio_resting_) SDL_UnlockAudioDevice(audio_);
  audio_resting_ = false;
  if (audio_) SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  if (shadow_) SDL_FreeSurface(shadow_);
  shadow_ = nullptr;
  if (window_) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    surface_ = nullptr;
    SDL_Quit();
  }
}

int WindowDevice::finish(int exit_code) {
  if (finished_) return exit_code;
  finished_ = true;
  close();
  // The program's last words stay in the terminal after the window is gone.
  const std::string text = text_screen_utf8(machine_.text, true);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return exit_code;
}

bool WindowDevice::window_system_has_news() {
  const bool found_quiet = connection_found_quiet_;
  connection_found_quiet_ = false;
  if (connection_fd_ < 0) return true;
  // Events that a call read from the connection wait in Xlib's queue, where
  // watching the connection cannot see them.
  if (!queued_events_ || queued_events_(display_) > 0) return true;
  if (found_quiet) return false;
  pollfd connection{connection_fd_, POLLIN, 0};
  return poll(&connection, 1, 0) > 0;
}

void WindowDevice::drain_events() {
  if (!window_) return;
  if (window_system_has_news()) SDL_PumpEvents();
  // Taken without asking the window system again for each one.
  SDL_Event event;
  while (window_ && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) handle(event);
}

void WindowDevice::wait_for_events(RealClock::time_point until) {
  if (!window_) return;
  if (connection_fd_ >= 0) {
    // Events that Xlib has already read (a frame's send waits for the
    // server's reply and takes in what came meanwhile) are no longer on the
    // connection: a wait there would not see them. And what SDL asked of
    // the server must have gone out before the wait, or no answer comes.
    if (queued_events_ && queued_events_(display_) > 0) return;
    if (flush_requests_) flush_requests_(display_);
    connection_found_quiet_ = !wait_readable(connection_fd_, until);
    return;
  }
  // Whole milliseconds, rounded up: a wait that ends a little late is
  // harmless here, one that spins is not.
  const RealClock::duration wait = std::min<RealClock::duration>(until - RealClock::now(), longest_event_wait);
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, std::max(1, static_cast<int>(std::chrono::ceil<milliseconds>(wait).count())))) {
    handle(event);
  }
}

RealClock::time_point WindowDevice::tend(RealClock::time_point now, const WaitFor& what) {
  RealClock::time_point next = RealClock::time_point::max();
  if (!window_ || what.only_look) return next;
  rest_audio_if_quiet(now);
  if (audio_ && !audio_resting_ && tone_.load(std::memory_order_relaxed) == 0) {
    // Once the zeros have reached the stream: at most a buffer after the rest is due.
    next = std::max(last_tone_change_ + speaker_rests_after, now + buffer_time);
  }
  if (what.program_waits && !picture_.graphics()) {
    blink_if_due(now);
    next = std::min(next, next_blink(now));
  }
  return next;
}

void WindowDevice::push_key(std::uint8_t code, bool extended) {
  const bool queued = extended ? host_.push_extended_key(code) : host_.push_key(code);
  if (queued) key_arrived();
}

void WindowDevice::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: host_.raise_break(); break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: host_.raise_break(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          surface_ = nullptr;
          show_all_again();
          break;
        case SDL_WINDOWEVENT_EXPOSED: show_all_again(); break;
        default: break;
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      if (is_full_screen_toggle(key.sym, key.mod)) {
        if (!event.key.repeat) toggle_full_screen();
        break;
      }
      if (is_screenshot_press(key.sym, key.mod)) {
        if (!event.key.repeat && host_.save_screenshot) host_.save_screenshot();
        break;
      }
      if (is_break_press(key.sym, key.scancode, key.mod)) {
        host_.raise_break();
        break;
      }
      if (std::optional<PcKey> pc = pc_key_for(key.sym, key.mod)) push_key(pc->code, pc->extended);
      break;
    }
    case SDL_TEXTINPUT: {
      const std::string_view text(event.text.text);
      std::size_t pos = 0;
      char32_t code_point = 0;
      while (pos < text.size()) {
        if (!next_utf8(text, pos, code_point)) break;
        // Control characters come as key presses; a character the PC's code
        // page lacks cannot be typed on it.
        const int code = unicode_to_cp437(code_point);
        if (code_point >= 0x20 && code >= 0) push_key(static_cast<std::uint8_t>(code), false);
      }
      break;
    }
    default: break;
  }
}

void WindowDevice::toggle_full_screen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (!full) {
    SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
    SDL_GetWindowSize(window_, &windowed_width_, &windowed_height_);
    // Full screen is the window manager's to grant; without one the window
    // would stay where it is while drawn as large as the screen. So it is
    // first made to cover the screen itself.
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) == 0) {
      SDL_SetWindowPosition(window_, screen.x, screen.y);
      SDL_SetWindowSize(window_, screen.w, screen.h);
    }
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_SetWindowFullscreen(window_, 0);
  // Back to the place and size it had; without a window manager nothing
  // else would tell the window that it is no longer as large as the screen.
  SDL_SetWindowSize(window_, windowed_width_, windowed_height_);
  SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
}

void WindowDevice::play_tone(int frequency) {
  // A frame waiting goes at the next call that waits or reads: the tone
  // and the picture of a step then start together, with the pause.
  if (!audio_) return;
  tone_set_at_ns_.store(
      std::chrono::duration_cast<std::chrono::nanoseconds>(RealClock::now().time_since_epoch()).count(),
      std::memory_order_relaxed);
  tone_.store(std::max(frequency, 0), std::memory_order_release);
  last_tone_change_ = now();
  if (audio_resting_ && frequency > 0) {
    SDL_UnlockAudioDevice(audio_);
    audio_resting_ = false;
  }
}

bool WindowDevice::cursor_phase_on(RealClock::time_point now) const {
  return ((now - started()) / blink_half_period) % 2 == 0;
}

RealClock::time_point WindowDevice::next_blink(RealClock::time_point now) const {
  return started() + ((now - started()) / blink_half_period + 1) * blink_half_period;
}

bool WindowDevice::frame_needed() {
  if (!window_) return false;
  frame_cursor_on_ = cursor_phase_on(now());
  frame_all_ = false;
  frame_region_ = picture_.difference(machine_, frame_cursor_on_, frame_all_);
  return frame_all_ || !frame_region_.empty();
}

void WindowDevice::draw_frame(bool paced) {
  // The program waited in its drawing call for the slot: the screen is as
  // it was, only the cursor's phase may have turned meanwhile.
  if (paced && cursor_phase_on(now()) != frame_cursor_on_) {
    frame_cursor_on_ = !frame_cursor_on_;
    frame_region_ = picture_.difference(machine_, frame_cursor_on_, frame_all_);
  }
  picture_.take(machine_, frame_cursor_on_, &frame_region_);
  if (frame_all_) redraw_all_ = true;
  // Until the first frame is sent, the pictures before it (the blank
  // screens the program replaces at once) are only taken: the first send
  // draws the window whole, once.
  if (!shown_) {
    redraw_all_ = true;
    return;
  }
  draw(frame_region_);
}

void WindowDevice::blink_if_due(RealClock::time_point now) {
  const ChangedRegion region = picture_.blink(cursor_phase_on(now));
  if (!region.empty()) show(region);
}

void WindowDevice::show_all_again() {
  redraw_all_ = true;
  // Before the first frame there is nothing to show again: that frame
  // draws the whole window.
  if (shown_) show(ChangedRegion{});
}

void WindowDevice::draw(const ChangedRegion& region) {
  if (!window_) return;
  if (!surface_) {
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) return;  // minimised, say: drawn again when shown
    redraw_all_ = true;
  }
  if (layout_.window_width != surface_->w || layout_.window_height != surface_->h ||
      layout_.source_width != picture_.width() || layout_.source_height != picture_.height()) {
    layout_ = make_window_layout(surface_->w, surface_->h, picture_.width(), picture_.height(), scaling_);
    redraw_all_ = true;
  }
  SDL_Surface* target = surface_;
  if (surface_->format->BytesPerPixel != 4) {
    // A window that is not 32-bit is drawn through a 32-bit copy.
    if (!shadow_ || shadow_->w != surface_->w || shadow_->h != surface_->h) {
      if (shadow_) SDL_FreeSurface(shadow_);
      shadow_ = SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, SDL_PIXELFORMAT_XRGB8888);
      if (!shadow_) return;
      redraw_all_ = true;
    }
    target = shadow_;
  }
  if (!redraw_all_ && region.empty()) return;
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  SDL_Rect changed[ChangedRegion::max_boxes];
  const int count = picture_.draw(*target, layout_, region, redraw_all_, changed);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (target == shadow_) {
    for (int i = 0; i < count; ++i) SDL_BlitSurface(shadow_, &changed[i], surface_, &changed[i]);
  }
  // Rectangles drawn before and not yet sent go with these; when there
  // would be too many, the whole window goes.
  if (redraw_all_ || rects_to_send_ + count > ChangedRegion::max_boxes) {
    send_whole_window_ = true;
  } else {
    std::copy(changed, changed + count, rects_ + rects_to_send_);
    rects_to_send_ += count;
  }
  redraw_all_ = false;
}

void WindowDevice::send() {
  if (!window_) return;
  if (!shown_) {
    // The first frame: its picture is drawn whole, then the window is
    // shown (mapped) and the picture put into it at once.
    if (redraw_all_) draw(ChangedRegion{});
    if (!surface_) return;
    SDL_ShowWindow(window_);
    shown_ = true;
  }
  if (!surface_) return;
  if (send_whole_window_) {
    SDL_UpdateWindowSurface(window_);
  } else if (rects_to_send_ > 0) {
    // Each box its own rectangle: the window system copies only those.
    SDL_UpdateWindowSurfaceRects(window_, rects_, rects_to_send_);
  } else {
    return;
  }
  send_whole_window_ = false;
  rects_to_send_ = 0;
}

}  // namespace

}  // namespace platform

extern "C" platform::Device* klopf_open_window_device(const platform::WindowHost* host, std::string* why_not) {
  if (!host || host->version != platform::window_module_version || host->machine_size != sizeof(platform::Machine)) {
    if (why_not) *why_not = "the window module belongs to another build of the program";
    return nullptr;
  }
  auto device = std::make_unique<platform::WindowDevice>(*host);
  if (!device->open(why_not)) return nullptr;
  return device.release();
}
