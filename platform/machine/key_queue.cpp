/*
 * Queued codes sit in a ring that starts at head_ and wraps at capacity.
 */
#include "machine/key_queue.h"

namespace platform {

bool KeyQueue::push(std::uint8_t code) {
  if (count_ == capacity) return false;
  codes_[(head_ + count_) % capacity] = code;
  ++count_;
  return true;
}

bool KeyQueue::push_extended(std::uint8_t scan_code) {
  // Room for both codes is checked first, so a nearly full queue cannot take the 0 and drop the
  // scan code.
  if (count_ + 2 > capacity) return false;
  push(0);
  push(scan_code);
  return true;
}

std::uint8_t KeyQueue::take() {
  if (count_ == 0) return 0;
  std::uint8_t code = codes_[head_];
  head_ = (head_ + 1) % capacity;
  --count_;
  ++taken_total_;
  return code;
}

}  // namespace platform
