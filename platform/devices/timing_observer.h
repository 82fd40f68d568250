#pragma once
// Figures a benchmark can take of how quickly a real-time device answers:
// keys to the screen, tones to the speaker. The programs install no
// observer; a benchmark installs its own before it opens the device.
namespace platform {

class TimingObserver {
 public:
  virtual ~TimingObserver() = default;
  // From a key event taken from the window system to the end of presenting
  // the frame that answers it; only frames that did not wait for their slot.
  virtual void key_to_frame(double milliseconds) = 0;
  // From set_tone to the audio callback that takes the new frequency into
  // the stream. Called on the audio thread.
  virtual void tone_to_stream(double milliseconds) = 0;
  // A frame was presented for a change the program made (blinks not counted).
  virtual void frame_presented() = 0;
  // The audio device is open and its callback runs. Called on the audio thread.
  virtual void audio_running() = 0;
};

// Null unless a benchmark set one; read when a device opens.
TimingObserver* timing_observer();
void set_timing_observer(TimingObserver* observer);

}  // namespace platform
